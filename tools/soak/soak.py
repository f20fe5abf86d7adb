#!/usr/bin/env python3
"""Soak test: many fast games over pipes, every move checked.

The engine plays itself and stockfish (weakened by its "Skill Level") through
UCI and through xboard. This script keeps both clocks, asks an independent
oracle (a second stockfish: "go perft 1" lists the legal moves, "d" shows the
FEN and the checkers) whether each move is legal and whether the game is over,
and adjudicates repetition, the fifty-move rule, insufficient material and a
move cap itself. Every game runs in fresh temporary directories with book.txt
copied in, so the engine builds its book at start-up and openings vary.

Any crash, hang, illegal move, time forfeit, false game-over claim, output on
standard error or unclean exit of the engine makes the run fail; the game's
transcript and the engine's vorkin.log are kept for each such game.

Exit status: 0 all games clean, 1 a fault was found, 2 bad usage or setup.
"""
import argparse
import collections
import multiprocessing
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

EXIT_OK, EXIT_FAIL, EXIT_USAGE = 0, 1, 2

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SEARCH_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/games"])

# Game kinds: (white-or-black player of the engine, its opponent).
KINDS = {
    "uci-self": ("vorkin-uci", "vorkin-uci"),
    "uci-stockfish": ("vorkin-uci", "stockfish"),
    "xboard-self": ("vorkin-xboard", "vorkin-xboard"),
    "xboard-stockfish": ("vorkin-xboard", "stockfish"),
}
DEFAULT_MIX = "uci-self=600,uci-stockfish=300,xboard-self=50,xboard-stockfish=50"

# Faults, by the player they are charged to. Those of the engine fail the run.
FAULTS = ("crash", "hang", "illegal move", "time forfeit", "false claim",
          "protocol", "stderr output", "unclean exit")

START_FEN_PLACEMENT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"
RESULT_LINE = re.compile(r"^(1-0|0-1|1/2-1/2) \{")


class Fault(Exception):
    """A player misbehaved; kind is one of FAULTS."""

    def __init__(self, kind, detail):
        super().__init__(f"{kind}: {detail}")
        self.kind = kind
        self.detail = detail


class OracleFault(Exception):
    """The oracle itself failed: the game proves nothing about the engine."""


class Transcript:
    def __init__(self):
        self.t0 = time.monotonic()
        self.lines = []

    def add(self, who, arrow, text):
        self.lines.append(f"{time.monotonic() - self.t0:9.3f} {who:>6} {arrow} {text}")

    def text(self):
        return "\n".join(self.lines) + "\n"


class Pipe:
    """A child process spoken to line by line, every read bounded in time."""

    def __init__(self, argv, cwd, who, transcript, stderr_path=None):
        self.who = who
        self.transcript = transcript
        self.buf = b""
        self.stderr_path = stderr_path
        err = open(stderr_path, "wb") if stderr_path else subprocess.DEVNULL
        try:
            self.proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=err,
                                         bufsize=0, start_new_session=True)
        except OSError as e:
            raise Fault("crash", f"cannot start {argv[0]}: {e}") from e
        finally:
            if stderr_path:
                err.close()
        self.fd = self.proc.stdout.fileno()

    def send(self, line):
        if self.transcript:
            self.transcript.add(self.who, "<", line)
        try:
            self.proc.stdin.write((line + "\n").encode())
        except (BrokenPipeError, OSError) as e:
            raise Fault("crash", f"input pipe closed ({self.exit_text()})") from e

    def readline(self, deadline, waiting_for):
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Fault("hang", f"no {waiting_for} in time")
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            data = os.read(self.fd, 65536)
            if not data:
                raise Fault("crash", f"output closed while waiting for {waiting_for} "
                                     f"({self.exit_text()})")
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        text = line.decode("latin-1").rstrip("\r")
        if self.transcript:
            self.transcript.add(self.who, ">", text)
        return text

    def exit_text(self):
        try:
            code = self.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            return "still running"
        if code < 0:
            return f"killed by signal {-code} ({signal.Signals(-code).name})"
        return f"exit status {code}"

    def close(self, quit_line="quit", timeout=5.0):
        """Ends the child; a Fault when it does not leave cleanly by itself."""
        if self.proc.poll() is None:
            try:
                self.send(quit_line)
                self.proc.stdin.close()
            except (Fault, OSError):
                pass
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Fault("hang", f"did not exit within {timeout:g} s of {quit_line!r}")
        if code != 0:
            raise Fault("unclean exit", f"after {quit_line!r}: {self.exit_text()}")

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
            self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except OSError:
                pass


# ---------------------------------------------------------------- players

def move_word(line, used):
    """The move of a "bestmove X" or "move X" reply, with the time it took."""
    words = line.split()
    if len(words) < 2:
        raise Fault("protocol", f"{line!r} names no move")
    return words[1], used


class Player:
    """One side of a game. get_move returns (move, milliseconds used)."""
    is_engine = False
    COMPLAINT = None  # lines by which the protocol reports a misunderstanding

    def __init__(self, name):
        self.name = name
        self.pipe = None
        self.reply_timeout = 10.0

    def wait_for(self, accept, what, deadline=None):
        deadline = deadline or time.monotonic() + self.reply_timeout
        while True:
            line = self.pipe.readline(deadline, what)
            if accept(line):
                return line
            if RESULT_LINE.match(line):
                raise Fault("false claim", f"{line!r} while waiting for {what}")
            if self.COMPLAINT and self.COMPLAINT.match(line):
                raise Fault("protocol", f"{line!r} while waiting for {what}")

    def finish(self):
        try:
            if self.pipe:
                self.pipe.close()
        finally:
            self.kill()

    def kill(self):
        if self.pipe:
            self.pipe.kill()


class UciPlayer(Player):
    def __init__(self, name, argv, cwd, transcript, options=(), stderr_path=None):
        super().__init__(name)
        self.pipe = Pipe(argv, cwd, name, transcript, stderr_path)
        self.pipe.send("uci")
        self.wait_for(lambda l: l == "uciok", "uciok")
        for opt, value in options:
            self.pipe.send(f"setoption name {opt} value {value}")
        self.pipe.send("ucinewgame")
        self.sync()

    def sync(self):
        self.pipe.send("isready")
        self.wait_for(lambda l: l == "readyok", "readyok")

    def get_move(self, moves, clocks, inc, deadline_extra):
        side = len(moves) % 2
        pos = "position startpos" + (" moves " + " ".join(moves) if moves else "")
        start = time.monotonic()
        self.pipe.send(pos)
        self.pipe.send(f"go wtime {clocks[0]} btime {clocks[1]} winc {inc} binc {inc}")
        line = self.wait_for(lambda l: l.startswith("bestmove"), "bestmove",
                             start + (clocks[side] + deadline_extra) / 1000.0)
        used = int((time.monotonic() - start) * 1000)
        return move_word(line, used)


class XboardPlayer(Player):
    """Drives the engine as an xboard interface would: time, otim, then the move."""
    COMPLAINT = re.compile(r"^(Error|Illegal move)")

    def __init__(self, name, argv, cwd, transcript, stderr_path=None, inc_ms=0):
        super().__init__(name)
        self.pipe = Pipe(argv, cwd, name, transcript, stderr_path)
        self.sent = 0  # moves of the game the engine has been told or made
        self.pings = 0
        self.pipe.send("xboard")
        self.pipe.send("protover 2")
        feature = self.wait_for(lambda l: l.startswith("feature "), "feature line")
        for needed in ("ping=1", "setboard=1", "san=0", "done=1"):
            if needed not in feature.split():
                raise Fault("protocol", f"feature line lacks {needed}: {feature!r}")
        self.pipe.send("new")
        self.pipe.send("random")
        self.pipe.send("post")
        # The increment reaches the engine only in whole seconds, through "limit".
        if inc_ms and inc_ms % 1000 == 0:
            self.pipe.send(f"limit 0 0 {inc_ms // 1000}")
        self.sync()

    def sync(self):
        self.pings += 1
        self.pipe.send(f"ping {self.pings}")
        self.wait_for(lambda l: l == f"pong {self.pings}", f"pong {self.pings}")

    def get_move(self, moves, clocks, inc, deadline_extra):
        side = len(moves) % 2
        pending = moves[self.sent:]
        if len(pending) > 1:
            self.pipe.send("force")
            for m in pending[:-1]:
                self.pipe.send(m)
            pending = pending[-1:]
        self.pipe.send(f"time {clocks[side] // 10}")
        self.pipe.send(f"otim {clocks[1 - side] // 10}")
        start = time.monotonic()
        self.pipe.send(pending[0] if pending else "go")
        line = self.wait_for(lambda l: l.startswith("move"), "move",
                             start + (clocks[side] + deadline_extra) / 1000.0)
        used = int((time.monotonic() - start) * 1000)
        self.sent = len(moves) + 1
        return move_word(line, used)


# ---------------------------------------------------------------- oracle

class Oracle:
    """Legal moves, check state and FEN of a move sequence, from stockfish."""

    def __init__(self, argv):
        self.argv = argv
        self.pipe = None

    def start(self):
        self.pipe = Pipe(self.argv, None, "oracle", None)
        self.pipe.send("uci")
        deadline = time.monotonic() + 20
        while self.pipe.readline(deadline, "uciok") != "uciok":
            pass

    def query(self, moves):
        for attempt in (1, 2):
            try:
                if self.pipe is None:
                    self.start()
                return self._query(moves)
            except Fault as e:
                if self.pipe:
                    self.pipe.kill()
                self.pipe = None
                if attempt == 2:
                    raise OracleFault(str(e)) from e
        raise AssertionError("unreachable")

    def _query(self, moves):
        pos = "position startpos" + (" moves " + " ".join(moves) if moves else "")
        self.pipe.send(pos)
        self.pipe.send("d")
        self.pipe.send("go perft 1")
        deadline = time.monotonic() + 20
        fen, checkers, legal = None, None, set()
        while True:
            line = self.pipe.readline(deadline, "perft")
            if line.startswith("Fen: "):
                fen = line[5:].strip()
            elif line.startswith("Checkers:"):
                checkers = line[9:].strip()
            elif line.startswith("Nodes searched:"):
                break
            else:
                m = re.match(r"^([a-h][1-8][a-h][1-8][nbrq]?): 1$", line)
                if m:
                    legal.add(m.group(1))
        if fen is None or checkers is None:
            raise Fault("protocol", "oracle printed no FEN or checkers")
        if int(fen.split()[5]) != len(moves) // 2 + 1:
            raise OracleFault(f"oracle did not take all moves: {pos} gives {fen}")
        return legal, checkers != "", fen

    def close(self):
        if self.pipe:
            try:
                self.pipe.close()
            except Fault:
                pass
            self.pipe.kill()
            self.pipe = None


def insufficient_material(fen):
    """Neither side can mate: bare kings, one minor piece, or bishops on one colour."""
    placement = fen.split()[0]
    if re.search(r"[pPrRqQ]", placement):
        return False
    minors = []
    rank = 0
    for row in placement.split("/"):
        file = 0
        for ch in row:
            if ch.isdigit():
                file += int(ch)
                continue
            if ch in "nNbB":
                minors.append((ch.lower(), (rank + file) % 2))
            file += 1
        rank += 1
    if len(minors) <= 1:
        return True
    return all(kind == "b" for kind, _ in minors) and len({c for _, c in minors}) == 1


# ---------------------------------------------------------------- one game

def game_setup(kind, engine_white):
    """The two player roles of a game, white first."""
    engine_role, opponent = KINDS[kind]
    return (engine_role, opponent) if engine_white else (opponent, engine_role)


def stockfish_skill(cfg):
    # Both colours of a pairing meet the same level.
    return cfg["skills"][cfg["ordinal"] // 2 % len(cfg["skills"])]


def make_player(role, colour, cfg, gamedir, transcript):
    who = "white" if colour == 0 else "black"
    if role == "stockfish":
        skill = stockfish_skill(cfg)
        return UciPlayer(who, cfg["stockfish"], None, transcript,
                         options=(("Threads", 1), ("Hash", 16), ("Skill Level", skill),
                                  ("Move Overhead", cfg["peer_overhead"])))
    workdir = os.path.join(gamedir, who)
    os.mkdir(workdir)
    shutil.copy(cfg["book"], os.path.join(workdir, "book.txt"))
    with open(os.path.join(workdir, "Vorkin.ini"), "w") as f:
        f.write("WriteLog 1\n" if cfg["log"] else "")
        if cfg["hash_mb"]:
            f.write(f"HashMB {cfg['hash_mb']}\n")
    stderr_path = os.path.join(workdir, "stderr.txt")
    if role == "vorkin-uci":
        player = UciPlayer(who, cfg["engine"], workdir, transcript, stderr_path=stderr_path)
    else:
        player = XboardPlayer(who, cfg["engine"], workdir, transcript,
                              stderr_path=stderr_path, inc_ms=cfg["inc"])
    player.is_engine = True
    player.workdir = workdir
    return player


_oracle = None


def _worker_exit(signum, frame):
    raise SystemExit(1)


def _worker_init(oracle_argv):
    global _oracle
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    # Pool.terminate sends SIGTERM: unwind so that the game's engines are killed too.
    signal.signal(signal.SIGTERM, _worker_exit)
    _oracle = Oracle(oracle_argv)


def play_game(cfg):
    """Plays one game; returns a record of how it went."""
    try:
        return _play_game(cfg)
    except Exception as e:  # a fault of this script must not end the whole run
        rec = new_record(cfg)
        rec["ending"] = f"script error: {type(e).__name__}: {e}"
        return rec


def new_record(cfg):
    kind = cfg["kind"]
    # Colours alternate within each kind.
    roles = game_setup(kind, cfg["ordinal"] % 2 == 0)
    return {"index": cfg["index"], "kind": kind, "roles": roles, "result": "*",
            "ending": None, "skill": stockfish_skill(cfg) if "stockfish" in kind else None,
            "plies": 0, "faults": [], "engine_min_clock": None, "engine_move_ms": [],
            "opening": "", "seconds": 0.0}


def _play_game(cfg):
    rec = new_record(cfg)
    index, roles = rec["index"], rec["roles"]
    gamedir = tempfile.mkdtemp(prefix=f"vorkin-soak-{index:05d}-")
    transcript = Transcript()
    players = []
    moves = []
    t0 = time.monotonic()

    def fault(colour, f):
        p = players[colour] if colour < len(players) else None
        owner = "engine" if (p.is_engine if p else roles[colour].startswith("vorkin")) else "peer"
        rec["faults"].append({"owner": owner, "colour": colour, "kind": f.kind,
                              "detail": f.detail, "ply": len(moves)})

    try:
        for colour in (0, 1):
            try:
                players.append(make_player(roles[colour], colour, cfg, gamedir, transcript))
            except Fault as f:
                fault(colour, f)
                raise
        clocks = [cfg["base"], cfg["base"]]
        seen = collections.Counter()
        legal, in_check, fen = _oracle.query(moves)
        while True:
            key = " ".join(fen.split()[:4])
            seen[key] += 1
            side = len(moves) % 2
            if not legal:
                if in_check:
                    rec["result"], rec["ending"] = ("0-1" if side == 0 else "1-0"), "checkmate"
                else:
                    rec["result"], rec["ending"] = "1/2-1/2", "stalemate"
                break
            if insufficient_material(fen):
                rec["result"], rec["ending"] = "1/2-1/2", "insufficient material"
                break
            if int(fen.split()[4]) >= 100:
                rec["result"], rec["ending"] = "1/2-1/2", "fifty moves"
                break
            if seen[key] >= 3:
                rec["result"], rec["ending"] = "1/2-1/2", "repetition"
                break
            if len(moves) >= cfg["max_plies"]:
                rec["result"], rec["ending"] = "1/2-1/2", "move cap"
                break
            player = players[side]
            try:
                move, used = player.get_move(moves, clocks, cfg["inc"], cfg["hang_ms"])
            except Fault as f:
                fault(side, f)
                rec["result"], rec["ending"] = ("0-1" if side == 0 else "1-0"), f.kind
                break
            if player.is_engine:
                rec["engine_move_ms"].append(used)
            if used > clocks[side]:
                fault(side, Fault("time forfeit", f"used {used} ms with {clocks[side]} ms "
                                                  f"on the clock"))
                rec["result"], rec["ending"] = ("0-1" if side == 0 else "1-0"), "time forfeit"
                break
            clocks[side] += cfg["inc"] - used
            if player.is_engine:
                low = clocks[side] - cfg["inc"]
                if rec["engine_min_clock"] is None or low < rec["engine_min_clock"]:
                    rec["engine_min_clock"] = low
            if move.lower() not in legal:
                fault(side, Fault("illegal move", f"{move!r}; legal: {' '.join(sorted(legal))}"))
                rec["result"], rec["ending"] = ("0-1" if side == 0 else "1-0"), "illegal move"
                break
            moves.append(move.lower())
            legal, in_check, fen = _oracle.query(moves)
    except Fault:
        rec["result"], rec["ending"] = "*", "start failed"
    except OracleFault as e:
        rec["result"], rec["ending"] = "*", "oracle failed"
        rec["oracle_error"] = str(e)
    finally:
        for colour, p in enumerate(players):
            try:
                p.finish()
            except Fault as f:
                if not any(x["colour"] == colour for x in rec["faults"]):
                    fault(colour, f)
        for colour, p in enumerate(players):
            if p.is_engine:
                err = os.path.join(p.workdir, "stderr.txt")
                if os.path.exists(err) and os.path.getsize(err):
                    with open(err, "rb") as f:
                        fault(colour, Fault("stderr output", f.read(300).decode("latin-1")))
    rec["plies"] = len(moves)
    rec["opening"] = " ".join(moves[:cfg["opening_plies"]])
    rec["seconds"] = time.monotonic() - t0
    if rec["faults"] or rec["ending"] == "oracle failed":
        rec["saved"] = save_failure(cfg, rec, gamedir, transcript, moves)
    shutil.rmtree(gamedir, ignore_errors=True)
    return rec


def save_failure(cfg, rec, gamedir, transcript, moves):
    dest = os.path.join(cfg["out"], f"game-{rec['index']:05d}")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    for who in ("white", "black"):
        for name in ("vorkin.log", "stderr.txt"):
            src = os.path.join(gamedir, who, name)
            if os.path.exists(src):
                shutil.copy(src, os.path.join(dest, f"{who}-{name}"))
    with open(os.path.join(dest, "transcript.txt"), "w") as f:
        f.write(transcript.text())
    with open(os.path.join(dest, "summary.txt"), "w") as f:
        skill = stockfish_skill(cfg)
        f.write(f"kind {rec['kind']}, white {rec['roles'][0]}, black {rec['roles'][1]}"
                + (f", stockfish Skill Level {skill}" if "stockfish" in rec["kind"] else "")
                + "\n")
        f.write(f"result {rec['result']} ({rec['ending']}) after {len(moves)} plies\n")
        for x in rec["faults"]:
            f.write(f"fault of {x['owner']} ({'white' if x['colour'] == 0 else 'black'}) "
                    f"at ply {x['ply']}: {x['kind']}: {x['detail']}\n")
        if "oracle_error" in rec:
            f.write(f"oracle: {rec['oracle_error']}\n")
        f.write("position startpos" + (" moves " + " ".join(moves) if moves else "") + "\n")
        for x in rec["faults"]:
            who = "white" if x["colour"] == 0 else "black"
            sent = [l.split(" < ", 1)[1] for l in transcript.lines
                    if l.split()[1:3] == [who, "<"]]
            f.write(f"last lines sent to {who}:\n" + "".join(f"  {l}\n" for l in sent[-4:]))
    return dest


# ---------------------------------------------------------------- driver

def parse_mix(text):
    mix = []
    for part in text.split(","):
        name, _, count = part.partition("=")
        name = name.strip()
        if name not in KINDS or not count.strip().isdigit():
            raise ValueError(f"bad --mix entry {part!r}; kinds: {', '.join(KINDS)}")
        mix.append((name, int(count)))
    return mix


def scale_mix(mix, games):
    """The mix in proportion for this many games, each kind kept while games allow."""
    total = sum(n for _, n in mix)
    kinds = [(k, n) for k, n in mix if n]
    floor = 1 if games >= len(kinds) else 0
    counts = {k: max(floor, n * games // total) for k, n in kinds}
    by_share = sorted(kinds, key=lambda kn: -kn[1])
    i = 0
    while sum(counts.values()) != games:
        k = by_share[i % len(by_share)][0]
        step = 1 if sum(counts.values()) < games else -1
        if counts[k] + step >= floor:
            counts[k] += step
        i += 1
    return [(k, counts[k]) for k, _ in kinds]


def parse_tc(text):
    base, _, inc = text.partition("+")
    return int(round(float(base) * 1000)), int(round(float(inc or 0) * 1000))


def parse_skills(text):
    lo, _, hi = text.partition("-")
    lo, hi = int(lo), int(hi or lo)
    if not 0 <= lo <= hi <= 20:
        raise ValueError("--skill takes N or A-B within 0..20")
    return list(range(lo, hi + 1))


def find_program(name):
    path = shutil.which(name, path=SEARCH_PATH)
    if not path:
        raise ValueError(f"{name} not found (apt-get install {name})")
    return path


def schedule(mix):
    """Game kinds spread evenly over the run, so a short or cut run still sees each kind."""
    keyed = [((j + 0.5) / n, i, k) for i, (k, n) in enumerate(mix) for j in range(n)]
    return [k for _, _, k in sorted(keyed)]


def summarise(records, args, elapsed):
    out = []
    kinds = collections.Counter(r["kind"] for r in records)
    out.append(f"games played: {len(records)} in {elapsed:.0f} s "
               f"({', '.join(f'{k} {n}' for k, n in kinds.items())})")
    results = collections.Counter(r["result"] for r in records)
    out.append("results: " + ", ".join(f"{k} {results[k]}" for k in
                                       ("1-0", "0-1", "1/2-1/2", "*") if results[k]))
    for kind in KINDS:
        of_kind = [r["result"] for r in records if r["kind"] == kind]
        if of_kind:
            c = collections.Counter(of_kind)
            out.append(f"  {kind}: " + ", ".join(f"{k} {c[k]}" for k in
                                                 ("1-0", "0-1", "1/2-1/2", "*") if c[k]))
    score = collections.defaultdict(collections.Counter)
    for r in records:
        if r["skill"] is None or r["result"] == "*":
            continue
        engine_white = r["roles"][0].startswith("vorkin")
        if r["result"] == "1/2-1/2":
            outcome = "="
        else:
            outcome = "+" if (r["result"] == "1-0") == engine_white else "-"
        score[r["skill"]][outcome] += 1
        score["all"][outcome] += 1
    if score:
        total = score.pop("all")
        out.append(f"engine vs stockfish: +{total['+']} ={total['=']} -{total['-']} "
                   "(by Skill Level: " + ", ".join(
                       f"{k}: +{c['+']} ={c['=']} -{c['-']}" for k, c in sorted(score.items()))
                   + ")")
    endings = collections.Counter(r["ending"] for r in records)
    out.append("endings: " + ", ".join(f"{k} {n}" for k, n in endings.most_common()))
    plies = [r["plies"] for r in records]
    out.append(f"plies per game: mean {sum(plies) / max(1, len(plies)):.1f}, "
               f"max {max(plies, default=0)}; seconds per game: mean "
               f"{sum(r['seconds'] for r in records) / max(1, len(records)):.1f}")
    ms = [m for r in records for m in r["engine_move_ms"]]
    if ms:
        ms.sort()
        out.append(f"engine moves: {len(ms)}, ms per move mean {sum(ms) / len(ms):.0f}, "
                   f"median {ms[len(ms) // 2]}, max {ms[-1]}")
    lows = [r["engine_min_clock"] for r in records if r["engine_min_clock"] is not None]
    if lows:
        out.append(f"engine's lowest clock after a move: {min(lows)} ms")
    out.append(f"distinct openings ({args.opening_plies} plies): "
               f"{len({r['opening'] for r in records})}")
    for owner in ("engine", "peer"):
        counts = collections.Counter(x["kind"] for r in records for x in r["faults"]
                                     if x["owner"] == owner)
        out.append(f"{owner} faults: " + ", ".join(f"{k} {counts[k]}" for k in FAULTS))
    oracle = sum(1 for r in records if r["ending"] == "oracle failed")
    if oracle:
        out.append(f"oracle failures: {oracle}")
    saved = [r["saved"] for r in records if "saved" in r]
    for s in saved[:20]:
        out.append(f"kept: {s}")
    if len(saved) > 20:
        out.append(f"kept: ... {len(saved) - 20} more in {args.out}")
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--engine", default=os.path.join(REPO, "build", "vorkin"),
                    help="engine command line (default: build/vorkin of this tree)")
    ap.add_argument("--book", default=os.path.join(REPO, "book.txt"),
                    help="book.txt copied into every game directory")
    ap.add_argument("--mix", default=DEFAULT_MIX,
                    help=f"games per kind (default {DEFAULT_MIX})")
    ap.add_argument("--games", type=int,
                    help="scale the mix to this many games in total")
    ap.add_argument("--jobs", type=int, default=8, help="games at once (default 8)")
    ap.add_argument("--tc", default="2+0.02",
                    help="seconds per game side + seconds increment (default 2+0.02)")
    ap.add_argument("--skill", default="0-10",
                    help="stockfish Skill Level, N or a range A-B cycled over the games")
    # Stockfish's default of 10 ms is too little for pipes on a loaded machine; much more
    # and it moves so fast that it loses every game.
    ap.add_argument("--peer-overhead", type=int, default=30,
                    help="stockfish's Move Overhead in ms (default 30)")
    ap.add_argument("--max-plies", type=int, default=400,
                    help="adjudicate a draw after this many plies (default 400)")
    ap.add_argument("--hang", type=float, default=10.0,
                    help="seconds past the clock before a silent side counts as hung")
    ap.add_argument("--hash-mb", type=int, default=16, help="HashMB of the engine (0: its default)")
    ap.add_argument("--no-log", action="store_true", help="no vorkin.log (WriteLog 1 otherwise)")
    ap.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "vorkin-soak-faults"),
                    help="where games with a fault are kept")
    ap.add_argument("--opening-plies", type=int, default=8,
                    help="plies that make an opening for the variety count")
    ap.add_argument("--quiet", action="store_true", help="no line per game")
    args = ap.parse_args(argv)

    try:
        mix = parse_mix(args.mix)
        if args.games is not None:
            mix = scale_mix(mix, args.games)
        base, inc = parse_tc(args.tc)
        skills = parse_skills(args.skill)
        engine = shlex.split(args.engine)
        if not engine or not shutil.which(engine[0]):
            raise ValueError(f"engine {engine[0] if engine else ''!r} not found or not executable")
        # Games run in their own directories: files named on the command line are
        # taken from here.
        engine = [os.path.abspath(shutil.which(engine[0]))] + \
            [os.path.abspath(a) if os.path.exists(a) else a for a in engine[1:]]
        if not os.path.isfile(args.book):
            raise ValueError(f"book {args.book} not found")
        stockfish = [find_program("stockfish")]
    except ValueError as e:
        print(f"soak: {e}", file=sys.stderr)
        return EXIT_USAGE

    os.makedirs(args.out, exist_ok=True)
    common = {"engine": engine, "book": os.path.abspath(args.book), "stockfish": stockfish,
              "base": base, "inc": inc, "skills": skills, "max_plies": args.max_plies,
              "hang_ms": int(args.hang * 1000), "log": not args.no_log,
              "hash_mb": args.hash_mb, "peer_overhead": args.peer_overhead, "out": os.path.abspath(args.out),
              "opening_plies": args.opening_plies}
    ordinals = collections.Counter()
    jobs = []
    for i, k in enumerate(schedule(mix)):
        jobs.append(dict(common, index=i, kind=k, ordinal=ordinals[k]))
        ordinals[k] += 1
    print(f"soak: {len(jobs)} games, {args.jobs} at once, {base} ms + {inc} ms, "
          f"engine {' '.join(engine)}", flush=True)

    records = []
    t0 = time.monotonic()
    pool = multiprocessing.Pool(args.jobs, initializer=_worker_init, initargs=(stockfish,))
    try:
        for rec in pool.imap_unordered(play_game, jobs):
            records.append(rec)
            if not args.quiet or rec["faults"]:
                faults = "; ".join(f"{x['owner']} {x['kind']}: {x['detail']}"
                                   for x in rec["faults"])
                print(f"[{len(records)}/{len(jobs)}] #{rec['index']} {rec['kind']} "
                      f"{rec['roles'][0]} vs {rec['roles'][1]}: {rec['result']} "
                      f"{rec['ending']} {rec['plies']} plies {rec['seconds']:.1f} s"
                      + (f"  FAULT {faults}" if faults else ""), flush=True)
        pool.close()
    except KeyboardInterrupt:
        pool.terminate()
        print("soak: interrupted", file=sys.stderr)
    finally:
        pool.join()

    elapsed = time.monotonic() - t0
    records.sort(key=lambda r: r["index"])
    print()
    for line in summarise(records, args, elapsed):
        print(line)
    engine_faults = sum(1 for r in records for x in r["faults"] if x["owner"] == "engine")
    incomplete = len(records) != len(jobs) or any(r["result"] == "*" for r in records)
    ok = engine_faults == 0 and not incomplete
    print("soak: " + ("PASS" if ok else "FAIL"))
    return EXIT_OK if ok else EXIT_FAIL


if __name__ == "__main__":
    sys.exit(main())
