#!/usr/bin/env python3
"""Starts an engine for the match script and records how it ended.

usage: launch.py STATUSFILE COMMAND [ARG...]

The engine inherits standard input and output, so the interface talks to it
directly. STATUSFILE gets "start PID" and "exit CODE at TIME" lines (CODE
negative: killed by that signal; TIME: seconds since the epoch). SIGINT from the interface is passed on, because an
engine reading a pipe must survive it; SIGTERM is not, since xboard sends it
right after "quit" and an engine that quits on the command should be seen to.
"""
import signal
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    status_path, argv = sys.argv[1], sys.argv[2:]

    def note(text):
        with open(status_path, "a", encoding="ascii") as status:
            status.write(text + "\n")

    try:
        child = subprocess.Popen(argv)
    except OSError as err:
        note("exit 127 cannot start: %s" % err.strerror)
        return 127
    note("start %d" % child.pid)
    signal.signal(signal.SIGINT, lambda *_: child.send_signal(signal.SIGINT))
    signal.signal(signal.SIGTERM, lambda *_: None)
    code = child.wait()
    note("exit %d at %.3f" % (code, time.time()))
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
