#!/usr/bin/env python3
"""Proves that the match script catches each kind of fault.

First the ending classifier and the test of whose fault a game's end was are
run over the texts xboard and polyglot write; then short matches are played
with Debian engines that fault_engine.py breaks on purpose (illegal move,
crash, hang, protocol error, death on SIGINT), in both protocols and against
itself as CI plays, next to clean runs that must pass. Last, the opponent is
the broken one: the run must pass and name the fault as the opponent's.

usage: selftest.py [--jobs N] [--no-install]
Exit status: 0 every case behaved, 1 otherwise, 77 skipped (programs missing).
"""
import argparse
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import match  # noqa: E402

# What classify must say, (ending, clean), of each game: (comment, result).
ENDING_CASES = {
    ("checkmate", True): [("Xboard adjudication: Checkmate", "1-0"), ("Black mates", "0-1")],
    ("stalemate", True): [("Xboard adjudication: Stalemate", "1/2-1/2")],
    ("repetition", True): [("XBoard adjudication: repetition draw", "1/2-1/2"),
                           ("Draw claim: 3-fold repetition", "1/2-1/2")],
    ("fifty-move rule", True): [("Xboard adjudication: 50-move rule", "1/2-1/2"),
                                ("Draw by fifty move rule", "1/2-1/2")],
    ("insufficient material", True): [
        ("Xboard adjudication: Insufficient mating material", "1/2-1/2")],
    ("adjudication", True): [("Xboard adjudication: long game", "1/2-1/2")],
    ("resignation", True): [("White resigns", "0-1")],
    ("time forfeit", False): [("Black wins on time", "0-1")],
    ("illegal move", False): [
        ("Xboard: Forfeit due to invalid move: a1b4 (a1b4 via `0, `0) res=24", "0-1"),
        ("polyglot: resign (illegal engine move by white: a1b4)", "0-1")],
    ("false claim", False): [("False draw claim: 'Draw by repetition'", "1-0")],
    ("engine exit", False): [
        ("first program exits in draw position (stalemate)", "1/2-1/2")],
    ("unfinished", False): [("xboard exit (Clocks: -51, 4)", "*"),
                            ("Xboard adjudication: Checkmate", "*")],
    ("unknown ending", False): [("", "1-0")],
}

# Whose fault ended the game: the player at fault (0 the first program, 1 the
# second, None when the record cannot tell) of each game: (comment, result).
# White is the first.
CULPRIT_CASES = {
    0: [("Black wins on time", "0-1"),
        ("polyglot: resign (illegal engine move by white: a1b4)", "0-1"),
        ("False draw claim: 'Draw by repetition'", "0-1"),
        ("first program exits in draw position (stalemate)", "1/2-1/2")],
    1: [("White wins on time", "1-0"),
        ("Xboard: Forfeit due to invalid move: a1b4 (a1b4 via `0, `0) res=24", "1-0"),
        ("second program exits in draw position (stalemate)", "1/2-1/2")],
    None: [("xboard exit (Clocks: -51, 4)", "*"), ("", "1-0"),
           ("Xboard adjudication: Checkmate", "1-0")],
}

FAULT = os.path.join(HERE, "fault_engine.py")


def match_cases():
    """name, protocol, engine argv, opponent arguments, expected exit status, texts the
    output holds."""
    phalanx = [match.find("phalanx"), "-l-"]
    stockfish = [match.find("stockfish")]
    # Phalanx complains about xboard's "computer" command; polyglot does not, so
    # polyglot with stockfish behind it stands for a clean xboard engine.
    clean_xboard = [match.find("polyglot"), "-noini", "-ec", stockfish[0]]
    # Fairy-Max is no opponent here: it once missed its first moves after a fresh start,
    # which would make the cases fail for a fault that is not theirs.
    xboard_opponent = ["--opponent", "phalanx"]
    uci_opponent = ["--opponent", "stockfish"]

    def faulty(fault, engine):
        return [FAULT, fault, "3"] + engine

    def faulty_opponent(fault, engine, protocol):
        return ["--opponent-command", " ".join(faulty(fault, engine)),
                "--opponent-protocol", protocol]

    opponent_faults = ["opponent fault: ", "do not count against"]
    # The conditions as the engine received them: 32 MB, not 32 plus xboard's end-game cache.
    return [
        ("clean xboard", "xboard", clean_xboard, xboard_opponent, 0,
         ["xboard: 1 passed, 0 failed",
          "conditions: vorkin: hash 32 MB; threads 1; time control level 0 0:04 0.05"]),
        ("clean uci", "uci", stockfish, uci_opponent, 0,
         ["uci: 1 passed, 0 failed", "conditions: vorkin: hash 32 MB; threads 1, its default",
          "time control go wtime 4000 btime 4000 (the first), no increment",
          "note: vorkin received no increment"]),
        ("illegal xboard", "xboard", faulty("illegal", phalanx), xboard_opponent, 1,
         ["illegal move"]),
        ("crash xboard", "xboard", faulty("crash", phalanx), xboard_opponent, 1,
         ["killed by signal 11", "time forfeit"]),
        ("hang xboard", "xboard", faulty("hang", phalanx), xboard_opponent, 1,
         ["time forfeit", "no exit recorded"]),
        # Over two games the hung engine stalls xboard: that is its own fault too.
        ("hang xboard two games", "xboard", faulty("hang", phalanx),
         xboard_opponent + ["--games", "2"], 1,
         ["time forfeit", "FAIL: the match stalled: vorkin did not answer"]),
        ("error xboard", "xboard", faulty("error", phalanx), xboard_opponent, 1,
         ["first engine: Error (self-test fault)"]),
        ("sigint xboard", "xboard", faulty("sigint", phalanx), xboard_opponent, 1,
         ["killed by signal 2"]),
        ("illegal uci", "uci", faulty("illegal", stockfish), uci_opponent, 1,
         ["illegal move"]),
        ("crash uci", "uci", faulty("crash", stockfish), uci_opponent, 1,
         ["killed by signal 11"]),
        ("hang uci", "uci", faulty("hang", stockfish), uci_opponent, 1, ["time forfeit"]),
        # CI's xboard games: the engine against itself, both sides under test.
        ("clean xboard self", "xboard", clean_xboard, ["--opponent", "self"], 0,
         ["xboard: 1 passed, 0 failed"]),
        ("hang xboard self", "xboard", faulty("hang", phalanx), ["--opponent", "self"], 1,
         ["time forfeit", "no exit recorded"]),
        # The opponent breaks: the run passes and says whose fault it was. Two games,
        # so that a dead or hung opponent also stalls xboard and leaves one unplayed.
        ("opponent crash xboard", "xboard", clean_xboard,
         faulty_opponent("crash", phalanx, "xboard") + ["--games", "2"], 0,
         opponent_faults + ["killed by signal 11", "1 of 2 games"]),
        ("opponent hang xboard", "xboard", clean_xboard,
         faulty_opponent("hang", phalanx, "xboard") + ["--games", "2"], 0,
         opponent_faults + ["time forfeit", "did not answer \"ping", "1 of 2 games"]),
        ("opponent illegal xboard", "xboard", clean_xboard,
         faulty_opponent("illegal", phalanx, "xboard"), 0, opponent_faults + ["illegal move"]),
        ("opponent hang uci", "uci", stockfish, faulty_opponent("hang", stockfish, "uci"), 0,
         opponent_faults + ["time forfeit"]),
    ]


def check_endings():
    bad = []
    for (ending, clean), games in ENDING_CASES.items():
        for comment, result in games:
            game = match.Game(1, "w", "b", result, comment, 1)
            got = match.classify(game)
            if got != (ending, clean):
                bad.append("classify(%r, %s) = %s, expected %s" % (comment, result, got,
                                                                   (ending, clean)))
    players = [match.Player(label, "xboard", [], "", True) for label in ("w", "b")]
    for index, games in CULPRIT_CASES.items():
        want = players[index].label if index is not None else ""
        for comment, result in games:
            game = match.Game(1, "w", "b", result, comment, 1)
            game.ending, _ = match.classify(game)
            got = match.culprit(game, players)
            if got != want:
                bad.append("culprit(%r, %s) = %r, expected %r" % (comment, result, got, want))
    return bad


def run_case(case, workdir):
    name, protocol, argv, opponent, want_status, want_texts = case
    command = [sys.executable, os.path.join(HERE, "match.py"), "--engine", argv[0],
               "--protocol", protocol, "--games", "1",
               "--tc", "0:04", "--inc", "0.05", "--max-moves", "60", "--timeout", "150",
               "--out", os.path.join(workdir, name.replace(" ", "-"))] + opponent
    command += ["--engine-arg=" + arg for arg in argv[1:]]
    command.append("--no-install")  # main() has installed what the cases need
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    with open(os.path.join(workdir, name.replace(" ", "-") + ".out"), "w",
              encoding="utf-8") as saved:
        saved.write(done.stdout)
    problems = []
    if done.returncode != want_status:
        problems.append("exit status %d, expected %d" % (done.returncode, want_status))
    problems += ["output lacks %r" % text for text in want_texts if text not in done.stdout]
    return name, problems, done.stdout


def main():
    parser = argparse.ArgumentParser(description="Self-test of the match script.")
    parser.add_argument("--jobs", type=int, default=3, help="matches at once (3)")
    parser.add_argument("--no-install", action="store_true")
    args = parser.parse_args()

    failed = 0
    bad = check_endings()
    for line in bad:
        print("FAIL endings: " + line)
    tables = sum(len(games) for table in (ENDING_CASES, CULPRIT_CASES)
                 for games in table.values())
    print("endings: %d passed, %d failed" % (tables - len(bad), len(bad)))
    failed += len(bad)

    try:
        match.ensure_programs([("xboard", "xboard"), ("Xvfb", "xvfb"),
                               ("polyglot", "polyglot"), ("phalanx", "phalanx"),
                               ("stockfish", "stockfish")],
                              not args.no_install)
    except match.Skip as why:
        print("match self-test skipped: %s" % why)
        return match.EXIT_SKIP if not failed else match.EXIT_FAIL

    workdir = tempfile.mkdtemp(prefix="vorkin-match-selftest-")
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        cases = match_cases()
        results = list(pool.map(lambda case: run_case(case, workdir), cases))
    for name, problems, output in results:
        print("%s %s" % ("ok  " if not problems else "FAIL", name))
        if problems:
            failed += 1
            for problem in problems:
                print("     " + problem)
            print("     " + output.replace("\n", "\n     "))
    print("files: %s" % workdir)
    print("selftest: %d passed, %d failed" % (tables + len(cases) - failed, failed))
    return match.EXIT_FAIL if failed else match.EXIT_OK


if __name__ == "__main__":
    sys.exit(main())
