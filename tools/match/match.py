#!/usr/bin/env python3
"""Plays the engine through a real chess interface and checks every game.

xboard runs headless under Xvfb and drives the engine either directly
(--protocol xboard) or through polyglot (--protocol uci). After the match the
PGN, xboard's debug log, the polyglot logs and the engine's exit statuses are
read; any game that did not end by the rules, any illegal move, time forfeit,
protocol complaint or abnormal engine exit makes the run fail.

A fault of an opponent that is not the engine under test (a Debian engine
that loses on time, plays an illegal move or dies) is printed as "opponent
fault: ..." and does not decide the run: the engine under test is judged by its
own conduct only.

Exit status: 0 all games clean, or unclean only through the opponent's fault;
1 a check failed, 2 bad usage or setup, 77 skipped because a needed program is
missing and cannot be installed.
"""
import argparse
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

EXIT_OK, EXIT_FAIL, EXIT_USAGE, EXIT_SKIP = 0, 1, 2, 77
HASH_MB = 32  # the hash every engine is meant to get

HERE = os.path.dirname(os.path.abspath(__file__))
SEARCH_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/games", "/usr/bin"])

# Opponents from the Debian archive: protocol, command line, package.
OPPONENTS = {
    "fairymax": ("xboard", ["fairymax"], "fairymax"),
    # Learning off: phalanx would otherwise write a learn file between games.
    "phalanx": ("xboard", ["phalanx", "-l-"], "phalanx"),
    "stockfish": ("uci", ["stockfish"], "stockfish"),
    "glaurung": ("uci", ["glaurung"], "glaurung"),
}

# How a game ended, from the comment xboard or polyglot puts before the result.
# First match wins, so the faults come before the endings whose words they reuse
# ("polyglot: resign (illegal engine move ...)" is an illegal move).
FAULTS = [
    (r"illegal|invalid move", "illegal move"),
    (r"on time|time forfeit|flag", "time forfeit"),
    (r"false .*claim", "false claim"),
    (r"exited|exits|crash|terminated|disconnect", "engine exit"),
    (r"xboard exit|abort|adjourn", "unfinished"),
]
# The clean endings of a game.
ENDINGS = [
    (r"checkmate|mates", "checkmate"),
    (r"stalemate", "stalemate"),
    (r"repetition", "repetition"),
    (r"50.move|fifty", "fifty-move rule"),
    (r"insufficient|material", "insufficient material"),
    (r"resign", "resignation"),
    (r"agree|accept", "draw agreed"),
    (r"long game|trivial draw|adjudication", "adjudication"),
]

# Engine lines that mean the interface and the engine do not understand each other.
ENGINE_COMPLAINTS = re.compile(r"^(Error|Illegal move|Unknown command|tellusererror)", re.I)
# Polyglot's own notes about the engine it runs.
POLYGLOT_FAULTS = re.compile(
    r"illegal engine move|terminated with signal|wouldn't exit|exited with status [1-9]|"
    r"Engine->Adapter: (Error|Illegal move|Unknown command)|Adapter->GUI: tellusererror", re.I)


# xboard's messages after which it waits for a user who is not there.
XBOARD_FATAL = re.compile(r"Failed to start|exited unexpectedly|Error writing to|"
                          r"Error reading from")


class Skip(Exception):
    """A needed program is missing and cannot be installed."""


class Usage(Exception):
    """The command line or the run directory cannot work."""


@dataclass
class Player:
    label: str           # name in the PGN
    protocol: str        # how the player itself speaks: "xboard" or "uci"
    argv: list           # command line of the engine program
    workdir: str         # working directory of the engine program
    ours: bool           # the engine under test: watched closely
    uci_options: dict = field(default_factory=dict)
    status_file: str = ""
    polyglot_log: str = ""


@dataclass
class Game:
    number: int
    white: str
    black: str
    result: str
    comment: str
    moves: int
    ending: str = ""
    clean: bool = False
    culprit: str = ""    # label of the player whose fault ended it, when that can be told


@dataclass
class Report:
    games: list = field(default_factory=list)
    failures: list = field(default_factory=list)
    notes: list = field(default_factory=list)
    opponent_faults: list = field(default_factory=list)
    stop: str = ""       # why xboard had to be stopped: "", "fatal", "died", "hung", "timeout"
    stalled_by: object = None  # with "died" or "hung": the player xboard waited for
    stopped_at: float = 0.0    # when this script set about stopping xboard (time.time())
    unanswered_ping: str = ""  # with "hung": the ping it did not answer
    unplayed_excused: bool = False  # games left unplayed by an opponent's fault
    xboard_exit: float = 0.0        # when xboard ended by itself (time.time())
    xboard_status: object = None    # its exit status then


def find(program):
    return shutil.which(program, path=SEARCH_PATH)


def ensure_programs(needed, may_install):
    """needed: (program, package) pairs. Installs what is missing, or raises Skip."""
    missing = [(prog, pkg) for prog, pkg in needed if not find(prog)]
    if not missing:
        return
    packages = sorted({pkg for _, pkg in missing})
    if may_install:
        prefix = []
        if os.geteuid() != 0:
            sudo = find("sudo")
            if sudo and subprocess.run([sudo, "-n", "true"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode == 0:
                prefix = [sudo, "-n"]
        if (os.geteuid() == 0 or prefix) and find("apt-get"):
            env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            install = prefix + ["apt-get", "install", "-y", "-q", "--no-install-recommends"]
            print("match: installing %s" % " ".join(packages), flush=True)

            def install_ok(names):
                return subprocess.run(install + names, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL).returncode == 0

            if not install_ok(packages):
                # A stale package list is the usual cause; after that, one package
                # that cannot be had must not keep the others out.
                subprocess.run(prefix + ["apt-get", "update", "-q"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if not install_ok(packages):
                    for package in packages:
                        install_ok([package])
    still = sorted({pkg for prog, pkg in missing if not find(prog)})
    if still:
        raise Skip("cannot install %s" % " ".join(still))


def check_plain_path(path, what):
    # xboard splits its engine command lines at spaces and has no quoting for it.
    if re.search(r"[\s\"'\\]", path):
        raise Usage("%s must not contain spaces or quotes: %s" % (what, path))


def find_books(engine_path):
    """The book files beside the binary, or else in the directory above it (the
    source tree, for build/vorkin)."""
    here = os.path.dirname(engine_path)
    for source in (here, os.path.dirname(here)):
        books = [os.path.join(source, name) for name in ("book.bin", "book.txt")]
        books = [book for book in books if os.path.isfile(book)]
        if books:
            return books
    return []


def prepare_engine_dir(rundir, name, engine_path, book):
    """A fresh working directory with a logging configuration and the engine's book."""
    workdir = os.path.join(rundir, name)
    os.makedirs(workdir)
    with open(os.path.join(workdir, "Vorkin.ini"), "w", encoding="ascii") as ini:
        ini.write("WriteLog 1\n")
    if book:
        target = "book.bin" if book.endswith(".bin") else "book.txt"
        shutil.copy(book, os.path.join(workdir, target))
    else:
        for found in find_books(engine_path):
            shutil.copy(found, workdir)
    return workdir


def write_polyglot_ini(rundir, index, player):
    ini_path = os.path.join(rundir, "polyglot-%d.ini" % index)
    player.polyglot_log = os.path.join(rundir, "polyglot-%d.log" % index)
    command = program_command(rundir, player)

    def esc(text):  # polyglot's ini quoting
        return re.sub(r"([;#\[\]=\\])", r"\\\1", text)

    lines = [
        "[PolyGlot]",
        "EngineName = %s" % esc(player.label),
        "EngineDir = %s" % esc(player.workdir),
        "EngineCommand = %s" % esc(shlex.join(command)),
        "Log = true",
        "LogFile = %s" % esc(player.polyglot_log),
        "Book = false",
        "Resign = false",
        "ScoreWhite = false",
        "[Engine]",
    ]
    lines += ["%s = %s" % (esc(k), esc(str(v))) for k, v in player.uci_options.items()]
    with open(ini_path, "w", encoding="utf-8") as ini:
        ini.write("\n".join(lines) + "\n")
    return ini_path


def program_command(rundir, player):
    """The engine's command line, behind the launcher that records its exit. The
    launcher is copied into the run directory, whose path is known to be plain, so that
    the source tree's path does not matter."""
    if not player.status_file:
        return player.argv
    launcher = os.path.join(rundir, "launch.py")
    if not os.path.exists(launcher):
        shutil.copy(os.path.join(HERE, "launch.py"), launcher)
    return [sys.executable, launcher, player.status_file] + player.argv


def interface_command(rundir, index, player):
    """The -fcp/-scp text and the -fd/-sd directory for one player."""
    if player.protocol == "uci":
        return "%s %s" % (find("polyglot"), write_polyglot_ini(rundir, index, player)), rundir
    command = program_command(rundir, player)
    for word in command:
        check_plain_path(word, "engine command")
    return " ".join(command), player.workdir


def start_display(rundir):
    """Own Xvfb on the first free display; returns (process, display)."""
    read_end, write_end = os.pipe()
    log_path = os.path.join(rundir, "xvfb.log")
    with open(log_path, "w", encoding="utf-8") as log:
        xvfb = subprocess.Popen([find("Xvfb"), "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=[write_end], stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
            break
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        stop_group(xvfb)
        raise Usage("Xvfb did not start (see %s)" % log_path)
    return xvfb, ":" + number.decode().strip()


def stop_group(proc, grace=5.0):
    """Ends a process started in its own session, and everything it started."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        try:
            proc.wait(timeout=grace)
            # The leader is gone; stragglers of its group get the same signal.
            os.killpg(proc.pid, sig)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            pass
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except (ProcessLookupError, PermissionError):
        return False


def xboard_arguments(cfg, first, second, pgn, debug):
    args = [
        find("xboard"), "-noGUI",
        "-fcp", first[0], "-fd", first[1], "-scp", second[0], "-sd", second[1],
        "-fn", cfg.players[0].label, "-sn", cfg.players[1].label,
        "-mg", str(cfg.games), "-tc", cfg.tc,
        "-sgf", pgn, "-debug", "-nameOfDebugFile", debug, "-engineDebugOutput", "1",
        "-xponder", "-xexit", "-autoflag", "-testClaims", "true", "-checkMates", "true",
        "-materialDraws", "true", "-trivialDraws", "false",
        "-ruleMoves", "50", "-repeatsToDraw", "3", "-adjudicateDrawMoves", str(cfg.max_moves),
        # The end-game cache is 0: xboard adds it to the hash it sends ("memory").
        "-defaultHashSize", str(HASH_MB), "-defaultCacheSizeEGTB", "0", "-smpCores", "1",
        "-saveSettingsOnExit", "false", "-soundProgram", "", "-popupMoveErrors", "false",
    ]
    args += ["-inc", cfg.inc] if cfg.mps is None else ["-mps", str(cfg.mps)]
    if cfg.positions:
        count = count_positions(cfg.positions)
        args += ["-lpf", cfg.positions, "-lpi", "-2", "-rewindIndex", str(count + 1)]
    return args


def count_positions(path):
    with open(path, encoding="utf-8", errors="replace") as positions:
        return sum(1 for line in positions if line.strip() and not line.startswith("#"))


class PingWatch:
    """Follows xboard's debug log for the "ping" each engine has not answered yet."""

    def __init__(self, path):
        self.path, self.offset, self.rest = path, 0, ""
        self.pending = {}  # side: (number, when sent)

    def oldest(self, now):
        """(side, number, seconds waited) of the longest unanswered ping, or None."""
        try:
            with open(self.path, encoding="utf-8", errors="replace") as debug:
                debug.seek(self.offset)
                text = debug.read()
                self.offset = debug.tell()
        except OSError:
            return None
        lines = (self.rest + text).split("\n")
        self.rest = lines.pop()
        for line in lines:
            found = re.match(r"^\d+ ([<>])(first|second)\s*: (ping|pong) (\S+)", line)
            if not found:
                continue
            way, side, word, number = found.groups()
            if way == ">" and word == "ping":
                self.pending[side] = (number, now)
            elif way == "<" and word == "pong" and self.pending.get(side, ("",))[0] == number:
                del self.pending[side]
        waits = [(now - sent, side, number) for side, (number, sent) in self.pending.items()]
        return max(waits) if waits else None


def wait_for_xboard(xboard, out_path, cfg, report):
    """xboard's exit status, or None when it had to be stopped.

    On a fatal error xboard shows a dialog and waits for a click that never comes,
    so its output is watched and the match is given up soon after such a line.
    Between games xboard waits for each engine's answer to "ping", for ever when the
    engine has died or hangs, so the match is also given up when an engine has exited
    and xboard has not ended soon after, or when a ping has gone unanswered for long.
    """
    deadline = time.monotonic() + cfg.timeout
    fatal_at = None
    died_at = None
    pings = PingWatch(os.path.join(os.path.dirname(out_path), "xboard.debug"))
    while True:
        try:
            return xboard.wait(timeout=1)
        except subprocess.TimeoutExpired:
            pass
        now = time.monotonic()
        if died_at is None:
            dead = [p for p in cfg.players if p.status_file and (exits(p) or ([], 0))[0]]
            if dead:
                died_at, report.stalled_by = now, dead[0]
        elif now - died_at > 10:
            report.stop = "died"
            return None
        unanswered = pings.oldest(now)
        if unanswered and unanswered[0] > 20:
            _, side, number = unanswered
            report.stop = "hung"
            report.stalled_by = cfg.players[0 if side == "first" else 1]
            report.unanswered_ping = number
            return None
        if fatal_at is None:
            with open(out_path, encoding="utf-8", errors="replace") as out:
                if XBOARD_FATAL.search(out.read()):
                    fatal_at = now
        elif now - fatal_at > 5:
            report.stop = "fatal"  # whose error it was is told from the line in analyse()
            return None
        if now > deadline:
            report.stop = "timeout"
            report.failures.append("match did not finish within %d s" % cfg.timeout)
            return None


def run_xboard(cfg, args, rundir, report):
    xvfb, display = start_display(rundir)
    home = os.path.join(rundir, "home")  # keeps ~/.xboardrc and ~/.polyglot out of the user's
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, DISPLAY=display, HOME=home)
    out_path = os.path.join(rundir, "xboard.out")
    with open(os.path.join(rundir, "xboard.args"), "w", encoding="utf-8") as saved:
        saved.write(shlex.join(args) + "\n")
    xboard = None
    try:
        with open(out_path, "w", encoding="utf-8") as out:
            xboard = subprocess.Popen(args, cwd=rundir, env=env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        code = wait_for_xboard(xboard, out_path, cfg, report)
        if code is None:
            report.stopped_at = time.time()
        else:
            report.xboard_exit = time.time()
            report.xboard_status = code
        if code is not None and group_alive(xboard.pid):
            time.sleep(2)  # engines get the moment xboard gives them after "quit"
            if group_alive(xboard.pid):
                report.notes.append("engine processes were still running after xboard "
                                    "exited; they were ended")
    finally:
        if xboard:
            stop_group(xboard)
        stop_group(xvfb)
    with open(out_path, encoding="utf-8", errors="replace") as out:
        return out.read()


def parse_pgn(path):
    games = []
    if not os.path.exists(path):
        return games
    with open(path, encoding="utf-8", errors="replace") as pgn:
        text = pgn.read()
    for chunk in re.split(r"\n(?=\[Event )", text):
        if "[Event " not in chunk:
            continue
        tags = dict(re.findall(r'^\[(\w+)\s+"(.*)"\]\s*$', chunk, re.M))
        movetext = "\n".join(line for line in chunk.splitlines() if not line.startswith("["))
        final = re.search(r"(?:\{([^{}]*)\}\s*)?(1-0|0-1|1/2-1/2|\*)\s*$", movetext.strip())
        comment = (final.group(1) or "").strip() if final else ""
        numbers = [int(n) for n in re.findall(r"(\d+)\.", re.sub(r"\{[^}]*\}", "", movetext))]
        games.append(Game(len(games) + 1, tags.get("White", "?"), tags.get("Black", "?"),
                          tags.get("Result", "*"), comment, max(numbers, default=0)))
    return games


def culprit(game, players):
    """The label of the player whose fault ended the game, or "" when the record does
    not tell. A forfeit (time, illegal move, false claim) loses the game for the side at
    fault; xboard names an engine that exits as the first or second program."""
    side = re.search(r"\b(first|second)\b", game.comment)
    if game.ending == "engine exit" and side:
        return players[0 if side.group(1) == "first" else 1].label
    if game.ending in ("time forfeit", "illegal move", "false claim", "engine exit"):
        if game.result == "1-0":
            return game.black
        if game.result == "0-1":
            return game.white
    return ""


def classify(game):
    if game.result not in ("1-0", "0-1", "1/2-1/2"):
        return "unfinished", False
    for table, clean in ((FAULTS, False), (ENDINGS, True)):
        for pattern, ending in table:
            if re.search(pattern, game.comment, re.I):
                return ending, clean
    return "unknown ending", False


def check_debug_log(path, ours, ours_xboard, report):
    """ours: the xboard-side names ("first", "second") of the players under test;
    ours_xboard: those of them that xboard talks to directly."""
    if not os.path.exists(path):
        report.failures.append("xboard wrote no debug log")
        return
    features = set()
    complaints = []
    with open(path, encoding="utf-8", errors="replace") as debug:
        for line in debug:
            found = re.match(r"^\d+ <(first|second)\s*: (.*)$", line.rstrip("\n"))
            if not found or found.group(1) not in ours:
                continue
            side, text = found.groups()
            if text.startswith("feature"):
                features.add(side)
            if ENGINE_COMPLAINTS.match(text):
                complaints.append("%s engine: %s" % (side, text))
    for side in ours_xboard:
        if side not in features:
            report.failures.append("%s engine sent no feature line (no answer to protover)"
                                   % side)
    report.failures += complaints[:20]
    if len(complaints) > 20:
        report.failures.append("... %d more complaints in %s" % (len(complaints) - 20, path))


def check_polyglot_log(player, report):
    if not player.polyglot_log:
        return
    if not os.path.exists(player.polyglot_log):
        report.failures.append("%s: polyglot wrote no log" % player.label)
        return
    answered = False
    faults = []
    with open(player.polyglot_log, encoding="utf-8", errors="replace") as log:
        for line in log:
            if "Engine->Adapter: uciok" in line:
                answered = True
            if POLYGLOT_FAULTS.search(line):
                faults.append("%s via polyglot: %s" % (player.label, line.split(" ", 1)[-1].strip()))
    if not answered:
        report.failures.append("%s never answered \"uci\" with \"uciok\"" % player.label)
    report.failures += faults[:20]


def exits(player):
    """(code, time, text) of each recorded exit of the player, and the number of its
    starts without an exit; None when it was never started."""
    if not os.path.exists(player.status_file):
        return None
    found, running = [], 0
    with open(player.status_file, encoding="ascii", errors="replace") as status:
        for line in status:
            word, _, rest = line.strip().partition(" ")
            if word == "start":
                running += 1
            elif word == "exit":
                running -= 1
                code, _, when = rest.partition(" at ")
                found.append((int(code.split()[0]), float(when or 0), code))
    return found, running


def check_exit_status(player, report, broken_off):
    """broken_off: the match was ended from outside because of an opponent's fault, so
    whatever it then did to the engine under test is the opponent's doing too."""
    fault = report.failures.append if player.ours else report.opponent_faults.append
    recorded = exits(player)
    if recorded is None:
        # An opponent that xboard never started has done nothing wrong.
        (fault if player.ours else report.notes.append)("%s was never started" % player.label)
        return
    found, running = recorded
    # Signals from the stop of a stalled match are this script's, not the opponent's.
    stopped = report.stop != "" and not player.ours
    for code, when, rest in found:
        if code == 0:
            continue
        if stopped and code in (-signal.SIGTERM, -signal.SIGKILL) \
                and when >= report.stopped_at:
            report.notes.append("%s was ended with the match" % player.label)
        elif player.ours and report.opponent_faults and (
                code in (-signal.SIGTERM, -signal.SIGKILL) and broken_off
                or code == -signal.SIGPIPE and report.xboard_exit
                and when > report.xboard_exit - 1):
            # xboard sends "ping" and "quit" together at the end; with the opponent
            # dead it exits at once, before the engine's "pong" can be written.
            report.opponent_faults.append(
                "%s was ended by signal %d after the opponent's fault had ended the "
                "match (%s)" % (player.label, -code,
                                "xboard had exited" if code == -signal.SIGPIPE
                                else "the match was stopped"))
        elif code < 0:
            name = signal.Signals(-code).name if -code in signal.valid_signals() else ""
            fault("%s was killed by signal %d %s" % (player.label, -code, name))
        else:
            fault("%s exited with status %s" % (player.label, rest))
    if running > 0:
        if stopped:
            report.notes.append("%s was ended with the match" % player.label)
        elif player.ours and broken_off:
            report.opponent_faults.append("%s: no exit recorded; the match was stopped "
                                          "for the opponent's fault" % player.label)
        else:
            fault("%s: no exit recorded (it hung after \"quit\", or the interface killed "
                  "it)" % player.label)


def fatal_lines(cfg, xboard_out):
    """xboard's fatal messages, each with the player it names ("" when none)."""
    found = []
    for line in xboard_out.splitlines():
        if XBOARD_FATAL.search(line):
            side = re.search(r"\b(first|second) chess program", line)
            found.append((line.strip(), cfg.players[0 if side.group(1) == "first" else 1]
                          if side else None))
    return found


def analyse(cfg, rundir, xboard_out, report):
    """Sorts every finding into a failure, a note, or a fault of an opponent that is not
    the engine under test. Whatever cannot be pinned on such an opponent is a failure."""
    fatal = fatal_lines(cfg, xboard_out)
    # Who broke the match off, if anyone: the player whose death or silence stalled
    # xboard, or the one every fatal message of xboard names.
    breaker = None
    if report.stop in ("died", "hung"):
        breaker = report.stalled_by
    elif fatal and all(p is fatal[0][1] for _, p in fatal):
        breaker = fatal[0][1]
    # Broken off by an opponent that is not under test: the games it left unfinished or
    # unplayed, and the stop itself, are that opponent's doing.
    broken_off = breaker is not None and not breaker.ours
    labels = {p.label: p for p in cfg.players}

    def opponent_fault(text):
        report.opponent_faults.append(text)

    def fault(text):
        (opponent_fault if broken_off else report.failures.append)(text)

    report.games = parse_pgn(os.path.join(rundir, "games.pgn"))
    for game in report.games:
        game.ending, game.clean = classify(game)
        if game.clean:
            continue
        game.culprit = culprit(game, cfg.players)
        text = "game %d (%s - %s): %s {%s} %s" % (
            game.number, game.white, game.black, game.ending, game.comment, game.result)
        at_fault = labels.get(game.culprit)
        if at_fault and not at_fault.ours:
            opponent_fault("%s, by %s" % (text, at_fault.label))
        elif game.ending == "unfinished" and broken_off:
            game.culprit = breaker.label
            opponent_fault("%s, broken off by %s" % (text, breaker.label))
        else:
            game.culprit = ""
            report.failures.append(text)
    if len(report.games) < cfg.games and broken_off:
        report.unplayed_excused = True
    if len(report.games) != cfg.games:
        fault("%d of %d games were recorded" % (len(report.games), cfg.games))
    if report.stop == "died":
        fault("the match stalled after %s exited, and was stopped" % breaker.label)
    elif report.stop == "hung":
        fault("the match stalled: %s did not answer \"ping %s\" within 20 s, and was "
              "stopped" % (breaker.label, report.unanswered_ping))
    elif report.stop == "fatal":
        fault("xboard stopped on a fatal error; the match was ended")
    if report.xboard_status not in (None, 0):
        fault("xboard exited with status %d" % report.xboard_status)
    # Under UCI the xboard side of the traffic is polyglot's, which is watched as well:
    # a complaint there means the engine's game and the interface's have parted.
    sides = list(zip(("first", "second"), cfg.players))
    check_debug_log(os.path.join(rundir, "xboard.debug"),
                    [side for side, p in sides if p.ours],
                    [side for side, p in sides if p.ours and p.protocol == "xboard"], report)
    for player in cfg.players:
        if player.ours:
            check_polyglot_log(player, report)
    # The opponents first: what befell the engine under test may follow from their faults.
    for player in sorted(cfg.players, key=lambda p: p.ours):
        check_exit_status(player, report, broken_off)
    for line, player in fatal:
        if player and not player.ours:
            opponent_fault(line)
            continue
        report.failures.append(line)
        if re.search(r"Failed to start.*not found", line):
            # xboard takes an early engine line with "not found" in it for the
            # shell's complaint about a missing program.
            report.failures.append("(xboard reads any early engine line containing "
                                   "\"not found\" as a failed start)")
    for line in xboard_out.splitlines():
        if not XBOARD_FATAL.search(line) and re.search(r"illegal|error|exited", line, re.I):
            report.notes.append("xboard said: " + line.strip())


def sent_lines(rundir, side, player):
    """The lines the player's engine program received, and the options it announced
    ({name: default}). Under UCI that is polyglot's traffic, else xboard's."""
    sent, announced = [], {}
    if player.protocol == "uci":
        path = player.polyglot_log
        sent_re = re.compile(r"^\S+ Adapter->Engine: (.*)$")
        option_re = re.compile(r"^\S+ Engine->Adapter: option name (.+?) type \S+ default (\S*)")
    else:
        path = os.path.join(rundir, "xboard.debug")
        sent_re = re.compile(r"^\d+ >%s\s*: (.*)$" % side)
        option_re = None
    if not path or not os.path.exists(path):
        return sent, announced
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            found = sent_re.match(line)
            if found:
                sent.append(found.group(1).strip())
            elif option_re:
                option = option_re.match(line)
                if option:
                    announced[option.group(1).lower()] = option.group(2)
    return sent, announced


def conditions(cfg, rundir):
    """(label, hash MB or None, increment lost, text) for each player: the hash, threads and
    time control its engine program really received, read from the logs of the match."""
    found = []
    for side, player in zip(("first", "second"), cfg.players):
        sent, announced = sent_lines(rundir, side, player)
        hash_mb, threads, control = None, None, []
        incs = set()
        if player.protocol == "uci":
            for line in sent:
                option = re.match(r"setoption name (.+?) value (\S+)", line, re.I)
                if option and option.group(1).lower() == "hash":
                    hash_mb = option.group(2)
                elif option and option.group(1).lower() == "threads":
                    threads = option.group(2)
                elif line.startswith("go"):
                    if not control:
                        control.append(line)
                    incs.update(re.findall(r"\b[wb]inc (\d+)", line))
            hash_text = ("%s MB" % hash_mb if hash_mb is not None else
                         "%s MB, its default (not sent)" % announced["hash"]
                         if "hash" in announced else "not sent" + own_table(player))
            threads_text = (threads if threads is not None else
                            "%s, its default (not sent)" % announced["threads"]
                            if "threads" in announced else "not sent (no Threads option)")
            control_text = (control[0] + " (the first)" if control else "no go") + (
                ", winc/binc %s ms" % "/".join(sorted(incs, key=int)) if incs
                else ", no increment")
        else:
            for line in sent:
                words = line.split()
                if words[:1] == ["memory"] and len(words) > 1:
                    hash_mb = words[1]
                elif words[:1] == ["cores"] and len(words) > 1:
                    threads = words[1]
                elif words[:1] in (["level"], ["st"], ["sd"]) and line not in control:
                    control.append(line)
            hash_text = ("%s MB" % hash_mb if hash_mb is not None else
                         "not sent (no memory feature)" + own_table(player))
            threads_text = threads if threads is not None else "not sent (no smp feature)"
            control_text = ", ".join(control) or "none sent"
        lost_inc = (player.protocol == "uci" and cfg.mps is None and float(cfg.inc) > 0
                    and control and not incs)
        found.append((player.label, hash_mb, lost_inc, "hash %s; threads %s; time control %s"
                      % (hash_text, threads_text, control_text)))
    return found


def own_table(player):
    """What the engine under test says of its own table, from its log, when nothing set it."""
    path = os.path.join(player.workdir, "vorkin.log")
    if not player.ours or not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as log:
        said = [line.strip() for line in log if line.startswith("main hash:")]
    return "; its log: %s" % " ".join(said[-1].split()) if said else ""


def score(report, label):
    wins = draws = losses = 0
    for game in report.games:
        if game.result == "1/2-1/2":
            draws += 1
        elif game.result in ("1-0", "0-1"):
            white_won = game.result == "1-0"
            if (game.white == label) == white_won:
                wins += 1
            elif label in (game.white, game.black):
                losses += 1
    return wins, draws, losses


def print_report(cfg, rundir, report):
    engine = cfg.players[0].label
    print("match: %s (%s) vs %s, %d games, tc %s%s" % (
        engine, cfg.protocol, cfg.players[1].label, cfg.games, cfg.tc,
        "+%s" % cfg.inc if cfg.mps is None else " per %d moves" % cfg.mps))
    for label, hash_mb, lost_inc, text in conditions(cfg, rundir):
        print("conditions: %s: %s" % (label, text))
        if hash_mb is not None and hash_mb != str(HASH_MB):
            print("note: %s got %s MB of hash, not the %d MB meant" % (label, hash_mb, HASH_MB))
        if lost_inc:
            print("note: %s received no increment: polyglot passed on none of the %s s"
                  % (label, cfg.inc))
    for game in report.games:
        print("  game %d: %s - %s  %s  %s, %d moves {%s}%s" % (
            game.number, game.white, game.black, game.result, game.ending, game.moves,
            game.comment, "" if game.clean else "  <-- FAULT"))
    endings = {}
    for game in report.games:
        endings[game.ending] = endings.get(game.ending, 0) + 1
    print("endings: " + (", ".join("%s %d" % item for item in sorted(endings.items()))
                         or "none"))
    wins, draws, losses = score(report, engine)
    played = wins + draws + losses
    points = wins + draws / 2
    print("score: %s +%d =%d -%d, %g/%d%s" % (engine, wins, draws, losses, points, played,
                                              " (%.1f%%)" % (100 * points / played)
                                              if played else ""))
    for note in report.notes:
        print("note: " + note)
    for fault in report.opponent_faults:
        print("opponent fault: " + fault)
    if report.opponent_faults:
        print("note: the opponent's faults above do not count against %s" % engine)
    for failure in report.failures:
        print("FAIL: " + failure)
    print("files: %s" % rundir)
    # Games that ended cleanly pass; games ended by an opponent that is not under test
    # are counted apart; other faulty or missing games fail, and faults found only in
    # the logs count as one more failure.
    ours = {p.label for p in cfg.players if p.ours}
    clean = sum(1 for game in report.games if game.clean)
    excused = sum(1 for game in report.games if not game.clean and game.culprit
                  and game.culprit not in ours)
    failed = len(report.games) - clean - excused
    missing = max(cfg.games - len(report.games), 0)
    if report.unplayed_excused:
        excused += missing
    else:
        failed += missing
    if failed == 0 and report.failures:
        failed = 1
    print("%s: %d passed, %d failed%s" % (cfg.protocol, clean, failed,
                                         ", %d ended by the opponent's fault" % excused
                                         if excused else ""))


@dataclass
class Config:
    protocol: str
    players: list
    games: int
    tc: str
    inc: str
    mps: object
    max_moves: int
    timeout: int
    positions: str


def build_players(args, rundir):
    engine = [os.path.abspath(args.engine)] + args.engine_arg
    if not (os.path.isfile(engine[0]) and os.access(engine[0], os.X_OK)):
        raise Usage("engine %s is not an executable file" % engine[0])

    def ours(label, argv, index, engine_dir):
        workdir = engine_dir or prepare_engine_dir(rundir, "engine-%d" % index, argv[0],
                                                   args.book)
        return Player(label, args.protocol, argv, workdir, True,
                      status_file=os.path.join(rundir, "engine-%d.status" % index))

    players = [ours(args.name, engine, 1, args.engine_dir)]
    if args.opponent_command:
        argv = shlex.split(args.opponent_command)
        workdir = os.path.join(rundir, "opponent")
        os.makedirs(workdir)
        label = os.path.basename(argv[0])
        players.append(Player(label + "-2" if label == args.name else label,
                              args.opponent_protocol, argv, workdir, False,
                              status_file=os.path.join(rundir, "opponent.status")))
        return players
    opponent = args.opponent or ("fairymax" if args.protocol == "xboard" else "stockfish")
    if opponent == "self" or os.sep in opponent:
        other = engine if opponent == "self" else [os.path.abspath(opponent)]
        if not os.access(other[0], os.X_OK):
            raise Usage("opponent %s is not an executable file" % other[0])
        label = args.name + "-2" if opponent == "self" else os.path.basename(other[0])
        if label == args.name:
            label += "-2"
        players.append(ours(label, other, 2, None))
        return players
    if opponent not in OPPONENTS:
        raise Usage("unknown opponent %s (choose %s, self or a path)"
                    % (opponent, ", ".join(OPPONENTS)))
    protocol, argv, _ = OPPONENTS[opponent]
    workdir = os.path.join(rundir, "opponent")
    os.makedirs(workdir)
    options = {}
    label = opponent
    if opponent == "stockfish":
        options = {"Skill Level": args.skill, "Threads": 1}
        label = "stockfish-skill%d" % args.skill
    players.append(Player(label, protocol, [find(argv[0])] + argv[1:], workdir, False,
                          uci_options=options,
                          status_file=os.path.join(rundir, "opponent.status")))
    return players


def needed_programs(args):
    needed = [("xboard", "xboard"), ("Xvfb", "xvfb")]
    opponent = args.opponent or ("fairymax" if args.protocol == "xboard" else "stockfish")
    uses_uci = args.protocol == "uci"
    if args.opponent_command:
        uses_uci = uses_uci or args.opponent_protocol == "uci"
    elif opponent in OPPONENTS:
        protocol, argv, package = OPPONENTS[opponent]
        needed.append((argv[0], package))
        uses_uci = uses_uci or protocol == "uci"
    if uses_uci:
        needed.append(("polyglot", "polyglot"))
    return needed


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Play the engine in xboard (directly or through polyglot for UCI) "
                    "under Xvfb and check that every game ends by the rules.")
    parser.add_argument("--engine", default="build/vorkin", help="engine binary (build/vorkin)")
    parser.add_argument("--engine-arg", action="append", default=[], help=argparse.SUPPRESS)
    parser.add_argument("--engine-dir", help="run the engine in this directory as it is "
                        "(default: a fresh one with WriteLog 1 and the book, see --book)")
    parser.add_argument("--book", help="opening book (.bin, else book text) to put in the "
                        "fresh engine directory (default: book.bin/book.txt found beside the "
                        "binary or in the directory above it)")
    parser.add_argument("--name", default="vorkin", help="engine name in the PGN")
    parser.add_argument("--protocol", choices=("xboard", "uci"), default="xboard")
    parser.add_argument("--opponent", help="fairymax, phalanx, stockfish, glaurung, self, or "
                        "the path of another engine build (default: fairymax for xboard, "
                        "stockfish for uci)")
    parser.add_argument("--opponent-command", metavar="COMMAND",
                        help="any other engine, by its command line; like the named "
                        "opponents it is not under test, so its faults are reported as "
                        "the opponent's")
    parser.add_argument("--opponent-protocol", choices=("xboard", "uci"), default="xboard",
                        help="protocol of --opponent-command (xboard)")
    parser.add_argument("--skill", type=int, default=0, help="stockfish Skill Level (0)")
    parser.add_argument("--games", type=int, default=2, help="games, colours alternating (2)")
    parser.add_argument("--tc", default="0:10", help="base time, min:sec (0:10)")
    parser.add_argument("--inc", default="0.1", help="increment in seconds (0.1)")
    parser.add_argument("--mps", type=int, help="moves per session instead of an increment")
    parser.add_argument("--max-moves", type=int, default=150,
                        help="adjudicate a draw after this many moves (150)")
    parser.add_argument("--positions", help="FEN/EPD file of start positions, each played "
                        "with both colours")
    parser.add_argument("--timeout", type=int, help="seconds for the whole match "
                        "(default: from the time control)")
    parser.add_argument("--out", help="directory for the PGN and logs (default: a new one "
                        "under the temporary directory)")
    parser.add_argument("--no-install", action="store_true",
                        help="do not install missing programs; skip instead")
    args = parser.parse_args(argv)
    if args.games < 1:
        parser.error("--games must be at least 1")
    if args.opponent and args.opponent_command:
        parser.error("give --opponent or --opponent-command, not both")
    if args.opponent_command is not None and not shlex.split(args.opponent_command):
        parser.error("--opponent-command is empty")
    if not re.fullmatch(r"\d+(:\d+)?", args.tc):
        parser.error("--tc takes minutes or min:sec, e.g. 0:10")
    if not re.fullmatch(r"\d+(\.\d+)?", args.inc):
        parser.error("--inc takes seconds, e.g. 0.1")
    return args


def default_timeout(args):
    base = sum(float(part) * 60 ** i for i, part in enumerate(reversed(args.tc.split(":"))))
    inc = 0.0 if args.mps else float(args.inc)
    sessions = 1 if not args.mps else args.max_moves / args.mps + 1
    per_game = 2 * base * sessions + 2 * inc * args.max_moves + 30
    return int(args.games * per_game + 60)


def run(argv):
    args = parse_args(argv)
    ensure_programs(needed_programs(args), not args.no_install)
    rundir = os.path.abspath(args.out) if args.out else tempfile.mkdtemp(prefix="vorkin-match-")
    os.makedirs(rundir, exist_ok=True)
    check_plain_path(rundir, "the output directory")
    if os.path.exists(os.path.join(rundir, "games.pgn")):
        raise Usage("%s already holds a match; give an empty directory" % rundir)
    if args.engine_dir:
        if not os.path.isdir(args.engine_dir):
            raise Usage("no such directory: %s" % args.engine_dir)
        args.engine_dir = os.path.abspath(args.engine_dir)
    for name in ("positions", "book"):
        path = getattr(args, name)
        if path:
            if not os.path.isfile(path):
                raise Usage("no such file: %s" % path)
            setattr(args, name, os.path.abspath(path))
    players = build_players(args, rundir)
    cfg = Config(args.protocol, players, args.games, args.tc, args.inc, args.mps,
                 args.max_moves, args.timeout or default_timeout(args), args.positions)
    commands = [interface_command(rundir, i + 1, p) for i, p in enumerate(players)]
    report = Report()
    xboard_args = xboard_arguments(cfg, commands[0], commands[1],
                                   os.path.join(rundir, "games.pgn"),
                                   os.path.join(rundir, "xboard.debug"))
    print("match: playing %d games, up to %d s; files in %s" % (cfg.games, cfg.timeout, rundir),
          flush=True)
    xboard_out = run_xboard(cfg, xboard_args, rundir, report)
    analyse(cfg, rundir, xboard_out, report)
    print_report(cfg, rundir, report)
    return EXIT_FAIL if report.failures else EXIT_OK


def main(argv=None):
    # A timeout from outside arrives as SIGTERM: end xboard and Xvfb on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(EXIT_FAIL))
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except Skip as why:
        print("match skipped: %s" % why, flush=True)
        return EXIT_SKIP
    except Usage as why:
        print("match: %s" % why, file=sys.stderr)
        return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main())
