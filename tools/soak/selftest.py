#!/usr/bin/env python3
"""Checks the soak script itself: its adjudication helpers, and that each kind
of engine fault injected by tools/match/fault_engine.py is caught, counted and kept.

    selftest.py [--engine build/vorkin] [--book book.txt]

Needs stockfish (the oracle). Prints 'N passed, N failed'; exit status 0 when
every check passed.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import soak  # noqa: E402

# The match script's fault injector serves the soak as well.
FAULT_ENGINE = os.path.join(REPO, "tools", "match", "fault_engine.py")

# Injected fault, protocol, the fault count expected in the summary, extra options.
INJECTED = [
    ("crash", "uci-stockfish", "crash", []),
    ("crash", "xboard-stockfish", "crash", []),
    ("hang", "uci-stockfish", "hang", ["--hang", "1"]),
    ("hang", "xboard-stockfish", "hang", ["--hang", "1"]),
    ("illegal", "uci-stockfish", "illegal move", []),
    ("illegal", "xboard-stockfish", "illegal move", []),
    ("slow", "uci-stockfish", "time forfeit", []),
    ("claim", "uci-stockfish", "false claim", []),
    ("claim", "xboard-stockfish", "false claim", []),
    ("stderr", "uci-stockfish", "stderr output", []),
    ("badexit", "xboard-stockfish", "unclean exit", []),
]


def unit_checks():
    failures = []
    material = [
        ("8/8/4k3/8/8/3K4/8/8 w - - 0 1", True),           # bare kings
        ("8/8/4k3/8/8/3K1N2/8/8 w - - 0 1", True),         # one knight
        ("8/8/4kb2/8/8/3K1B2/8/8 w - - 0 1", False),       # bishops on both colours
        ("8/8/4k1b1/8/8/3K1B2/8/8 w - - 0 1", True),       # bishops on one colour
        ("8/8/4k3/8/8/3KNN2/8/8 w - - 0 1", False),        # two knights can mate
        ("8/8/4kn2/8/8/3K1B2/8/8 w - - 0 1", False),       # knight and bishop
        ("8/8/4k3/8/8/3K4/7P/8 w - - 0 1", False),         # a pawn
        ("8/8/4k3/8/8/3K4/8/7R w - - 0 1", False),         # a rook
    ]
    for fen, want in material:
        if soak.insufficient_material(fen) != want:
            failures.append(f"insufficient_material({fen}) should be {want}")
    mix = soak.parse_mix(soak.DEFAULT_MIX)
    for games in (1, 4, 7, 1000, 1003):
        scaled = soak.scale_mix(mix, games)
        if sum(n for _, n in scaled) != games:
            failures.append(f"scale_mix to {games} gives {scaled}")
        if games >= len(mix) and min(n for _, n in scaled) < 1:
            failures.append(f"scale_mix to {games} drops a kind: {scaled}")
    order = soak.schedule([("uci-self", 6), ("xboard-self", 2)])
    if sorted(order) != sorted(["uci-self"] * 6 + ["xboard-self"] * 2) or \
            "xboard-self" not in order[:4]:
        failures.append(f"schedule spreads badly: {order}")
    if soak.parse_tc("2+0.02") != (2000, 20) or soak.parse_tc("1.5") != (1500, 0):
        failures.append("parse_tc")
    return failures


def run_soak(engine_cmd, book, mix, extra, out):
    cmd = [sys.executable, os.path.join(HERE, "soak.py"), "--engine", engine_cmd,
           "--book", book, "--mix", mix, "--jobs", "1", "--quiet", "--out", out] + extra
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       timeout=300)
    return p.returncode, p.stdout


def engine_faults(output):
    m = re.search(r"^engine faults: (.*)$", output, re.M)
    if not m:
        return {}
    return {k: int(n) for k, n in re.findall(r"([a-z ]+?) (\d+)(?:, |$)", m.group(1))}


def check_injected(engine, book, fault, kind, expected, extra):
    name = f"{fault} over {kind}"
    with tempfile.TemporaryDirectory() as out:
        # The fault strikes at the engine's third move.
        wrapper = f"{sys.executable} {FAULT_ENGINE} {fault} 2 {engine}"
        code, output = run_soak(wrapper, book, f"{kind}=1", extra, out)
        counts = engine_faults(output)
        kept = [d for d in os.listdir(out) if d.startswith("game-")]
        problems = []
        if code != soak.EXIT_FAIL:
            problems.append(f"exit status {code}, expected {soak.EXIT_FAIL}")
        if counts.get(expected, 0) != 1:
            problems.append(f"'{expected}' counted {counts.get(expected)}")
        if kept and not os.path.getsize(os.path.join(out, kept[0], "transcript.txt")):
            problems.append("empty transcript")
        if not kept:
            problems.append("no game kept")
        elif not any(n.endswith("vorkin.log") for n in os.listdir(os.path.join(out, kept[0]))):
            problems.append("no vorkin.log kept")
    return name, problems, output


def main():
    ap = argparse.ArgumentParser(description="self-test of the soak script")
    ap.add_argument("--engine", default=os.path.join(REPO, "build", "vorkin"))
    ap.add_argument("--book", default=os.path.join(REPO, "book.txt"))
    args = ap.parse_args()
    engine = os.path.abspath(args.engine)
    passed = failed = 0

    for problem in unit_checks():
        print(f"FAIL unit: {problem}")
        failed += 1
    if not failed:
        print("ok   unit checks")
        passed += 1

    with tempfile.TemporaryDirectory() as out:
        code, output = run_soak(engine, args.book,
                                "uci-self=1,uci-stockfish=1,xboard-self=1,xboard-stockfish=1",
                                ["--jobs", "4"], out)
        if code == soak.EXIT_OK and "soak: PASS" in output:
            print("ok   clean engine passes")
            passed += 1
        else:
            print(f"FAIL clean engine: exit status {code}\n{output}")
            failed += 1

    with concurrent.futures.ThreadPoolExecutor(4) as ex:
        futures = [ex.submit(check_injected, engine, args.book, *case) for case in INJECTED]
        for f in futures:
            name, problems, output = f.result()
            if problems:
                print(f"FAIL {name}: {'; '.join(problems)}\n{output}")
                failed += 1
            else:
                print(f"ok   {name}")
                passed += 1

    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
