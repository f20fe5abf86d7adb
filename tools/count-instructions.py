#!/usr/bin/env python3
"""Instructions the engine executes for a fixed-node search, counted by callgrind.

    tools/count-instructions.py [--keep DIR] ENGINE...

Each engine binary (x86-64, or i386 on an x86 machine) is started under valgrind's callgrind
as an interface would start it, in an empty scratch directory (no book), and searches the
start position, kiwipete and the rook ending of the speed table with "go nodes N". The search
stops at the end of the iteration that passes N, so the count is repeatable to a few thousand
instructions whatever else the machine is doing: a change of 0.2% shows. The totals include
start-up (tables, the hash table), the same for every run of one build.

With --keep the callgrind files stay in DIR for callgrind_annotate (a build with
-DCMAKE_CXX_FLAGS=-g annotates by line; for i386 keep the toolchain's -msse2 -mfpmath=sse).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2000000),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1500000),
    ("rook ending", "6k1/5pp1/3p3p/1p1P4/1P2r3/P4RPP/5PK1/8 w - - 0 1", 1500000),
]


def count(engine, fen, nodes, out_file, workdir):
    """Runs one search; returns (instructions, nodes, bestmove line)."""
    proc = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, engine],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        cwd=workdir)
    proc.stdin.write("uci\nsetoption name Hash value 32\nisready\n"
                     "position fen %s\ngo nodes %d\n" % (fen, nodes))
    proc.stdin.flush()
    searched, best = None, None
    for line in proc.stdout:
        m = re.search(r" nodes (\d+)", line)
        if m:
            searched = int(m.group(1))
        if line.startswith("bestmove"):
            best = line.split()[1] if len(line.split()) > 1 else "?"
            break
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    err = proc.communicate()[1]
    m = re.search(r"I\s+refs:\s+([\d,]+)", err)
    if not m:
        raise RuntimeError("no instruction count from callgrind for %s:\n%s" % (engine, err[-2000:]))
    return int(m.group(1).replace(",", "")), searched, best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engines", nargs="+", metavar="ENGINE")
    parser.add_argument("--keep", metavar="DIR", help="keep the callgrind files in DIR")
    args = parser.parse_args()
    if subprocess.run(["which", "valgrind"], capture_output=True).returncode != 0:
        sys.exit("valgrind is needed (Debian package valgrind)")
    scratch = tempfile.mkdtemp(prefix="vorkin-count-")
    keep = args.keep or scratch
    os.makedirs(keep, exist_ok=True)
    jobs = []
    with ThreadPoolExecutor(max_workers=len(POSITIONS)) as pool:
        for e, engine in enumerate(args.engines):
            for name, fen, nodes in POSITIONS:
                out = os.path.join(keep, "callgrind.%d.%s" % (e, name.replace(" ", "-")))
                jobs.append((engine, name, pool.submit(
                    count, os.path.abspath(engine), fen, nodes, out, scratch)))
        results = [(engine, name, job.result()) for engine, name, job in jobs]
    previous = {}
    for engine, name, (instructions, searched, best) in results:
        change = ""
        if name in previous:
            change = "  %+.2f%%" % (100.0 * (instructions - previous[name]) / previous[name])
        previous[name] = instructions
        print("%-40s %-12s %8.1fM instructions  %8s nodes  %s%s" %
              (engine, name, instructions / 1e6, searched, best, change))
    if args.keep:
        print("callgrind files in %s" % keep)


if __name__ == "__main__":
    main()
