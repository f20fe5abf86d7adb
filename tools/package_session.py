#!/usr/bin/env python3
"""The first start and the first moves of an installed engine, as an interface makes them.

    package_session.py VERSION DATA_DIR COMMAND...

Runs COMMAND (the installed engine, through an emulator where needed) in DATA_DIR, the
installed data directory an interface is told to start it in, and checks that:
- the banner names release VERSION, and the book comes from book.bin (book.txt is not read);
- `uci` is answered, and the start position gets a book move at once, without a search;
- a position out of the book gets a searched move;
- `quit` ends the engine with status 0, nothing reaches standard error, and DATA_DIR is left
  as it was (the engine needs no write access there).
Prints the session (the lines sent marked "> ") and one line per check; exit status 1 when a
check failed.
"""
import os
import queue
import re
import subprocess
import sys
import threading
import time

START_TIMEOUT = 180.0  # a first start under wine makes its prefix
TIMEOUT = 60.0
# Out of the book, with a fair balance: the engine has to search.
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 9"
MOVE = re.compile(r"[a-h][1-8][a-h][1-8][qrbn]?")

failures = []


def check(name, condition, detail=""):
    print(("ok     " if condition else "FAILED ") + name, flush=True)
    if not condition:
        failures.append(name)
        if detail:
            print("       got: %r" % (detail,), flush=True)


def snapshot(directory):
    return sorted((entry.name, entry.stat().st_size, entry.stat().st_mtime_ns)
                  for entry in os.scandir(directory))


class Engine:
    def __init__(self, argv, cwd):
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.stderr = b""
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self.stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.stderr_reader.start()

    def _read_stdout(self):
        for raw in self.proc.stdout:
            # Highlighting and Windows line ends are the terminal's business.
            text = re.sub(r"\x1b\[[0-9;]*m", "", raw.decode("utf-8", "replace"))
            self.lines.put(text.rstrip("\r\n"))
        self.lines.put(None)

    def _read_stderr(self):
        self.stderr = self.proc.stderr.read()

    def send(self, line):
        print("> " + line, flush=True)
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except OSError:
            pass

    def read_until(self, pattern, timeout=TIMEOUT):
        """The lines up to and including the first that matches, or None at the end of the
        output or after the timeout."""
        got = []
        deadline = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.time()))
            except queue.Empty:
                print("(no answer within %.0f s)" % timeout, flush=True)
                return None
            if line is None:
                print("(end of output)", flush=True)
                return None
            print(line, flush=True)
            got.append(line)
            if re.search(pattern, line):
                return got

    def finish(self):
        try:
            status = self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            status = None
        self.stderr_reader.join(10)
        return status


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    version, data_dir, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    before = snapshot(data_dir)
    engine = Engine(argv, data_dir)

    # Sent at once, as interfaces do: what comes before the reply is the start-up.
    engine.send("uci")
    got = engine.read_until(r"^uciok$", START_TIMEOUT) or []
    startup = got[:next((i for i, line in enumerate(got) if line.startswith("id name")), len(got))]
    check("banner of Vorkin %s" % version,
          any(line.startswith("Vorkin %s " % version) for line in startup), startup)
    nodes = [int(m.group(1)) for m in (re.fullmatch(r"book\.bin: (\d+) nodes", line)
                                       for line in startup) if m]
    check("book.bin loaded at start", len(nodes) == 1 and nodes[0] > 1, startup)
    check("book.txt not read", not any("book.txt" in line or "can't open" in line
                                       for line in startup), startup)
    check("uci answered with uciok", bool(got) and got[-1] == "uciok", got)

    engine.send("isready")
    check("isready answered", engine.read_until(r"^readyok$") is not None)

    engine.send("position startpos")
    engine.send("bk")
    got = engine.read_until(r"%") or []
    check("book moves of the start position listed", bool(got) and "e4" in got[-1], got)
    engine.send("go movetime 5000")
    got = engine.read_until(r"^bestmove ") or []
    move = got[-1].split()[1] if got and len(got[-1].split()) > 1 else ""
    check("first move from the book, at once: %s" % move,
          MOVE.fullmatch(move) is not None and not any(line.startswith("info") for line in got),
          got)

    engine.send("position fen " + MIDDLEGAME)
    engine.send("go nodes 30000")
    got = engine.read_until(r"^bestmove ") or []
    move = got[-1].split()[1] if got and len(got[-1].split()) > 1 else ""
    check("searched move out of the book: %s" % move,
          MOVE.fullmatch(move) is not None and any(" depth " in line for line in got), got)

    engine.send("quit")
    status = engine.finish()
    check("quit ends the engine with status 0", status == 0, status)
    check("nothing on standard error", engine.stderr == b"", engine.stderr)
    after = snapshot(data_dir)
    check("nothing written in the data directory", after == before, after)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
