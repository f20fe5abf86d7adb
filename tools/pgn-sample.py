#!/usr/bin/env python3
"""Writes a PGN collection in the shapes real exporters give it, for trying "book import".

usage: tools/pgn-sample.py [--games N] [--nodes N] [--seed N] OUT.pgn

Stockfish plays the games against itself (a node budget a move, the first plies picked at
random among its best three so that the openings vary); the moves, clock and evaluation
comments, longer text comments, NAGs and nested variations (Stockfish's second choices) are
written in coordinate notation and turned into standard notation by pgn-extract, which also
wraps the lines as exporters do: "1..." after a comment, a "[%clk" comment part at the start
of a line, a variation's "(" at the end of one. Then ";" comments go on some lines, and every
seventh game gets CR-LF line ends.

Both programs are Debian packages, installed when missing (as root); exit status 77 when
that cannot be done.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

STOCKFISH = ["/usr/games/stockfish", "stockfish"]
PGN_EXTRACT = ["/usr/games/pgn-extract", "pgn-extract"]
MAX_PLIES = 140
REMARKS = ["the only move", "a known idea", "better was to keep the tension", "with the initiative",
           "an inaccuracy", "both sides have chances", "threatening mate", "a useful waiting move"]


def find(names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def tools():
    found = find(STOCKFISH), find(PGN_EXTRACT)
    if all(found):
        return found
    if os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "stockfish", "pgn-extract"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = find(STOCKFISH), find(PGN_EXTRACT)
        if all(found):
            return found
    print("pgn-sample skipped: stockfish and pgn-extract are needed and cannot be installed")
    sys.exit(77)


class Engine:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")

    def send(self, line):
        self.p.stdin.write(line + "\n")

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended")
            lines.append(line.split())
            if line.startswith(prefix):
                return lines

    def lines(self, moves, nodes, multipv):
        """Up to multipv (score, pv) pairs, best first; [] when the side to move has no move
        (score then tells mate from stalemate)."""
        self.send(f"setoption name MultiPV value {multipv}")
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go nodes {nodes}")
        best = {}
        mated = False
        for words in self.wait("bestmove"):
            if words[0] == "bestmove" and words[1] == "(none)":
                return [], mated
            if words[0] != "info" or "pv" not in words or "score" not in words:
                if words[:1] == ["info"] and "score" in words and "mate" in words:
                    mated = words[words.index("score") + 2] == "0"
                continue
            k = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
            kind, value = words[words.index("score") + 1:words.index("score") + 3]
            score = int(value) if kind == "cp" else (100000 if int(value) > 0 else -100000)
            best[k] = (score, words[words.index("pv") + 1:])
        return [best[k] for k in sorted(best)], mated

    def close(self):
        self.send("quit")
        self.p.wait()


def clock(seconds):
    seconds = max(0, int(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def variation(engine, moves, alternative, nodes, rng, nested):
    """A variation text for the alternative line (coordinate moves) from the position after
    moves; maybe with a variation nested after its first move."""
    words = list(alternative[:rng.randint(1, 5)])
    if nested and len(words) >= 2:
        lines, _ = engine.lines(moves + words[:1], nodes, 2)
        if len(lines) == 2 and lines[1][1][0] != words[1]:
            inner = " ".join(lines[1][1][:rng.randint(1, 3)])
            return " ".join([words[0], words[1], f"({inner} ${rng.choice([6, 2])})"] + words[2:])
    return " ".join(words)


def play(engine, game, args, rng):
    style = "clock" if game % 3 else "annotated"
    moves, text = [], []
    times = [180.0, 180.0]
    score = white_score = 0
    result = "1/2-1/2"
    while len(moves) < MAX_PLIES:
        random_pick = len(moves) < 8
        lines, mated = engine.lines(moves, args.nodes, 3 if random_pick or style == "annotated" else 1)
        if not lines:
            if mated:
                result = "0-1" if len(moves) % 2 == 0 else "1-0"
            break
        pick = 0
        if random_pick:
            near = [i for i, (s, _) in enumerate(lines) if s >= lines[0][0] - 60]
            pick = rng.choice(near)
        new_score, pv = lines[pick]
        move = pv[0]
        word = move
        if style == "annotated" and len(moves) > 4 and new_score < -score - 150:
            word += " $2"
        elif style == "annotated" and rng.random() < 0.04:
            word += " " + rng.choice(["$1", "$5", "$14", "$16"])
        side = len(moves) % 2
        times[side] -= rng.uniform(0.5, 6.0)
        parts = [word]
        if style == "clock":
            parts.append("{ [%clk " + clock(times[side]) + "] }")
        else:
            if rng.random() < 0.08:
                parts.append("{ " + rng.choice(REMARKS) + f" [%eval {new_score / 100:.2f}] }}")
            if len(lines) > 1 and len(moves) > 2 and rng.random() < 0.12:
                parts.append("(" + variation(engine, moves, lines[1][1], args.nodes, rng,
                                             rng.random() < 0.5) + ")")
        text.append(" ".join(parts))
        moves.append(move)
        score = new_score
        white_score = score if side == 0 else -score
    else:
        # Adjudicated at the ply limit.
        result = "1-0" if white_score > 300 else "0-1" if white_score < -300 else "1/2-1/2"
    tags = [("Event", "Rated blitz game" if style == "clock" else "Training match"),
            ("Site", "?"), ("Date", "2024.05.%02d" % (1 + game % 28)), ("Round", str(game + 1)),
            ("White", f"Player {game % 17}"), ("Black", f"Player {(game + 5) % 17}"),
            ("Result", result)]
    if style == "clock":
        tags.append(("TimeControl", "180+0"))
    head = "".join(f'[{k} "{v}"]\n' for k, v in tags)
    return head + "\n" + " ".join(text) + " " + result + "\n\n"


def reshape(pgn, rng):
    """";" comments on some movetext lines, CR-LF in every seventh game."""
    out, game, in_comment = [], 0, False
    for line in pgn.split("\n"):
        if line.startswith("[Event "):
            game += 1
        if line and not line.startswith("[") and not in_comment and rng.random() < 0.05:
            line += " ; " + rng.choice(REMARKS)
        if not line.startswith("["):
            for ch in line.split(";")[0]:
                if ch == "{":
                    in_comment = True
                elif ch == "}":
                    in_comment = False
        out.append(line + ("\r" if game % 7 == 0 else ""))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=1000)
    parser.add_argument("--nodes", type=int, default=1500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("out")
    args = parser.parse_args()
    stockfish, pgn_extract = tools()
    rng = random.Random(args.seed)
    engine = Engine(stockfish)
    raw = []
    for game in range(args.games):
        raw.append(play(engine, game, args, rng))
        if (game + 1) % 50 == 0:
            print(f"{game + 1} games", file=sys.stderr)
    engine.close()
    done = subprocess.run([pgn_extract, "-s", "-Wsan"], input="".join(raw), text=True,
                          capture_output=True, check=True)
    with open(args.out, "w", newline="") as f:
        f.write(reshape(done.stdout, rng))


if __name__ == "__main__":
    main()
