#!/usr/bin/env python3
"""Wraps a chess engine and breaks it on purpose after a few moves.

Used by the self-tests of the match and soak scripts to prove that each kind of
fault is caught: the wrapper passes every line through both ways until the
engine has made AFTER moves ("bestmove X" or "move X"), then commits the chosen
fault on each move after them.

usage: fault_engine.py FAULT AFTER COMMAND [ARG...]
FAULT:
  illegal  the move is replaced by a1b4, a move no piece can make
  crash    the wrapper dies by SIGSEGV
  hang     the wrapper never answers again, nor exits
  error    an "Error" line goes out before the move
  sigint   the wrapper dies on the interrupt signal, as an engine that forgets
           to ignore it
  slow     the move is held back for 3 s
  claim    the move is replaced by a game-over claim
  stderr   a line goes to standard error, the move passes
  badexit  the moves pass; the wrapper exits with status 3 in the end
"""
import os
import signal
import subprocess
import sys
import threading
import time

FAULTS = ("illegal", "crash", "hang", "error", "sigint", "slow", "claim", "stderr", "badexit")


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
            elif fault == "slow":
                time.sleep(3)
            elif fault == "claim":
                line = b"1-0 {White mates}\n"
            elif fault == "stderr":
                sys.stderr.write("fault_engine: a line on standard error\n")
                sys.stderr.flush()
        out.write(line)
        out.flush()
    code = child.wait()
    return 3 if fault == "badexit" else code


if __name__ == "__main__":
    sys.exit(main())
