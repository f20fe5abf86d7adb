#!/usr/bin/env python3
"""Checks of the Windows engine under wine that only a Linux parent can make.

    wine_console_check.py WINE_RUNNER VORKIN_EXE

- Input from a host pipe (a shell or an interface run natively): the engine starts in UCI,
  and its input poll tells an idle pipe from a waiting line, although PeekNamedPipe cannot
  peek such a pipe under wine.
- Input from a terminal (wine makes it a console): the console state with its prompt, the
  console poll, and highlighting through the console text attribute, which wine renders as an
  escape sequence when the output is the terminal too.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import time
import tty

TIMEOUT = 30.0
BANNER = b"\r\nVorkin 8.1 RQ (05-July-2011)\r\n\r\n"
BOOK = b"can't open book.bin\r\nbook.txt missing: no opening book\r\n"
# A pipe starts in UCI: no table size line. A console prints it.
STARTUP = BANNER + BOOK + b"\r\n"
CONSOLE_STARTUP = BANNER + b"main hash:  1677722 nodes = 32.000008 MB\r\n" + BOOK + b"\r\n"
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
failures = []
checks = 0


class Engine:
    def __init__(self, argv, terminal_input, terminal_output=False):
        self.master = None
        stdin = stdout = subprocess.PIPE
        if terminal_input:
            self.master, slave = pty.openpty()
            # Raw from the start: keys typed before wine's console has set up the terminal
            # must not be translated by the line discipline (CR into LF) or echoed.
            tty.setraw(slave)
            stdin = slave
            if terminal_output:
                stdout = slave
        self.proc = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
        if terminal_input:
            os.close(slave)
        self.out_fd = self.master if terminal_output else self.proc.stdout.fileno()
        self.buffer = b""

    def send(self, text):
        if self.master is not None:
            os.write(self.master, text.replace(b"\n", b"\r"))
        else:
            self.proc.stdin.write(text)
            self.proc.stdin.flush()

    def read_until(self, text, plain=False):
        """Output up to and including text (consumed), or None after the timeout. With plain,
        text is looked for in the output without escape sequences and CRs (a terminal's view)."""
        deadline = time.time() + TIMEOUT
        while True:
            view = ESCAPES.sub(b"", self.buffer).replace(b"\r", b"") if plain else self.buffer
            if text in view:
                break
            left = deadline - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.out_fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.out_fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    return None
                self.buffer += data
        if plain:
            got, self.buffer = self.buffer, b""
            return got
        end = self.buffer.index(text) + len(text)
        got, self.buffer = self.buffer[:end], self.buffer[end:]
        return got

    def finish(self):
        self.send(b"quit\n")
        try:
            return self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


def check(name, condition, detail=b""):
    global checks
    checks += 1
    print(("ok     " if condition else "FAILED ") + name)
    if not condition:
        failures.append(name)
        print("       got: %r" % (detail,))


def host_pipe(argv):
    e = Engine(argv, terminal_input=False)
    got = e.read_until(STARTUP)
    check("pipe: UCI from the start, banner without highlighting or prompt", got == STARTUP, got)
    e.send(b"foo\nperft 3\n")
    got = e.read_until(b" Knps:")
    check("pipe: perft runs to its totals on an idle pipe",
          got is not None and b" Nodes: 8902\r\n" in got, got or e.buffer)
    e.read_until(b"\r\n\r\n")
    e.send(b"isready\n")
    got = e.read_until(b"readyok\r\n")
    check("pipe: the next line reaches the command loop", got == b"readyok\r\n", got or e.buffer)
    e.send(b"perft 5\nexit\n")
    got = e.read_until(b" h2h3 - 181044\r\n")
    e.send(b"isready\n")
    got = e.read_until(b"readyok\r\n")
    check("pipe: exit already buffered stops perft after its first root move",
          got == b"readyok\r\n", got or e.buffer)
    check("pipe: quit ends with status 0", e.finish() == 0)


def host_interrupt(argv):
    # xboard sends SIGINT before each of the opponent's moves; with a pipe for its input the
    # engine ignores it, as the Linux builds do.
    e = Engine(argv, terminal_input=False)
    e.read_until(STARTUP)
    os.kill(e.proc.pid, signal.SIGINT)
    e.send(b"isready\n")
    got = e.read_until(b"readyok\r\n")
    check("pipe: SIGINT is ignored", got == b"readyok\r\n", got or e.buffer)
    e.send(b"go movetime 300\n")
    e.read_until(b"info multipv 1 depth 2 ")
    os.kill(e.proc.pid, signal.SIGINT)
    got = e.read_until(b"\r\nbestmove ")
    check("pipe: SIGINT during a think is ignored", got is not None, e.buffer)
    check("pipe: quit ends with status 0 after SIGINT", e.finish() == 0)


def console_input(argv):
    e = Engine(argv, terminal_input=True)
    got = e.read_until(b"White(1): ")
    check("console: prompt", got is not None and got.startswith(CONSOLE_STARTUP), got or e.buffer)
    e.send(b"perft 3\n")
    got = e.read_until(b"White(1): ")
    check("console: perft is not held up by an idle console",
          got is not None and b" Nodes: 8902\r\n" in got, got or e.buffer)
    e.send(b"perft 5\nexit\n")
    got = e.read_until(b"White(1): ")
    check("console: exit typed ahead stops perft", got == b"\r\n h2h3 - 181044\r\nWhite(1): ", got)
    e.send(b"board\n")
    got = e.read_until(b"White(1): ")
    check("console: output to a pipe carries no highlighting",
          got is not None and b" R N B Q K B N R\r\n" in got and b"\x1b" not in got, got)
    check("console: quit ends with status 0", e.finish() == 0)


def console_output(argv):
    e = Engine(argv, terminal_input=True, terminal_output=True)
    e.read_until(b"White(1):", plain=True)
    e.send(b"board\n")
    got = e.read_until(b" R N B Q K B N R\n\nWhite(1):", plain=True) or e.buffer
    # Bright white (attribute 15) comes out as 97; the black pieces and the empty squares
    # come before it, the white pawns and pieces after it.
    at = got.find(b"\x1b[97m")
    check("console: white pieces in bright text",
          at > got.rfind(b"-") and got.find(b"P", at) > at, got)
    check("console: quit ends with status 0", e.finish() == 0)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    argv = [sys.argv[1], sys.argv[2]]
    host_pipe(argv)
    host_interrupt(argv)
    console_input(argv)
    console_output(argv)
    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
