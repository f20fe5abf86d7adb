#!/usr/bin/env python3
"""Wraps a real engine and misbehaves at its Nth move, to prove the soak catches it.

    fault_engine.py FAULT N ENGINE [ARGS...]

Lines pass through both ways unchanged until the engine's Nth move reply
("bestmove X" or "move X"); then FAULT happens:
  crash    the wrapper kills itself with SIGSEGV
  hang     that reply and all later output are swallowed
  illegal  the move is replaced by a1a1
  slow     the reply is held back for 3 s
  claim    the reply is replaced by a game-over claim
  stderr   a line goes to standard error, the reply passes
  badexit  the reply passes; the wrapper later exits with status 3
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

FAULTS = ("crash", "hang", "illegal", "slow", "claim", "stderr", "badexit")
REPLY = re.compile(r"^(bestmove|move) (\S+)")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in FAULTS:
        sys.stderr.write(__doc__)
        return 2
    fault, at, argv = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

    def forward_input():
        try:
            while data := os.read(0, 4096):
                child.stdin.write(data)
            child.stdin.close()
        except OSError:
            pass

    threading.Thread(target=forward_input, daemon=True).start()
    out = sys.stdout.buffer
    replies = 0
    muted = False
    for raw in child.stdout:
        line = raw.decode("latin-1")
        m = REPLY.match(line)
        if m:
            replies += 1
        if m and replies == at:
            if fault == "crash":
                child.kill()
                os.kill(os.getpid(), signal.SIGSEGV)
            elif fault == "hang":
                muted = True
            elif fault == "illegal":
                raw = f"{m.group(1)} a1a1\n".encode()
            elif fault == "slow":
                time.sleep(3)
            elif fault == "claim":
                raw = b"1-0 {White mates}\n"
            elif fault == "stderr":
                sys.stderr.write("fault_engine: a line on standard error\n")
                sys.stderr.flush()
        if not muted:
            out.write(raw)
            out.flush()
    code = child.wait()
    return 3 if fault == "badexit" else code


if __name__ == "__main__":
    sys.exit(main())
