#!/usr/bin/env python3
"""Wraps a chess engine and breaks it on purpose after a few moves.

Used by the match script's self-test to prove that each kind of fault is
caught: the wrapper passes every line through until the engine has made
AFTER moves, then commits the chosen fault on its next move.

usage: fault_engine.py FAULT AFTER COMMAND [ARG...]
FAULT: illegal (plays a1b4, a move no piece can make), crash (dies by
SIGSEGV), hang (never answers again), error (prints an "Error" line),
sigint (dies on the interrupt signal, as an engine that forgets to ignore it).
"""
import os
import signal
import subprocess
import sys
import threading

FAULTS = ("illegal", "crash", "hang", "error", "sigint")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in FAULTS:
        sys.stderr.write(__doc__)
        return 2
    fault, after, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    # xboard interrupts engines with SIGINT; an engine on a pipe must ignore it.
    signal.signal(signal.SIGINT, signal.SIG_DFL if fault == "sigint" else signal.SIG_IGN)
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             bufsize=0)
    out = sys.stdout.buffer
    hung = threading.Event()

    def forward_input():
        for line in sys.stdin.buffer:
            if hung.is_set():
                continue
            try:
                child.stdin.write(line)
                child.stdin.flush()
            except OSError:
                break
        try:
            child.stdin.close()
        except OSError:
            pass

    threading.Thread(target=forward_input, daemon=True).start()
    moves = 0
    for line in child.stdout:
        text = line.decode("latin-1").strip()
        is_move = text.startswith("move ") or text.startswith("bestmove ")
        if is_move:
            moves += 1
        if is_move and moves > after:
            if fault == "illegal":
                line = b"bestmove a1b4\n" if text.startswith("bestmove") else b"move a1b4\n"
            elif fault == "crash":
                out.flush()
                child.kill()
                os.kill(os.getpid(), signal.SIGSEGV)
            elif fault == "hang":
                hung.set()
                child.kill()
                signal.pause()
            elif fault == "error":
                out.write(b"Error (self-test fault): " + text.encode() + b"\n")
        out.write(line)
        out.flush()
    return child.wait()


if __name__ == "__main__":
    sys.exit(main())
