#!/usr/bin/env python3
"""Reports code written twice: runs of lines that two places share.

Lines are compared after their whitespace is normalised (leading and trailing blanks dropped,
inner runs of blanks made one space). Lines with no letter or digit (braces, blank lines),
`#include` / `#pragma once` lines and Python's import lines are left out before comparing, so a
shared run is one of lines that say something, and a run of closing braces or an include block
is no finding.

    tools/find-duplicates.py                  # src, tests, bench, fuzz and tools
    tools/find-duplicates.py src --min 8      # only src, runs of 8 lines or more
    tools/find-duplicates.py --changed                # only runs touching lines changed since HEAD
    tools/find-duplicates.py --changed --since main   # ... since main (committed or not)

Each finding prints its length, the two places and its first line. The exit status is 1 when
something was found, 0 when not, 2 on a usage error.
"""

import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".py", ".sh", ".cmake")
NAMES = ("CMakeLists.txt",)
DEFAULT_PATHS = ("src", "tests", "bench", "fuzz", "tools")
SKIPPED = re.compile(r"^(#\s*(include\b|pragma\s+once\b)|import\s|from\s+\S+\s+import\s)")
MEANINGFUL = re.compile(r"[A-Za-z0-9]")


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield os.path.normpath(path)
            continue
        for root, dirs, files in os.walk(path):
            # Build trees hold generated copies of the sources.
            dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
            for name in sorted(files):
                if name.endswith(SUFFIXES) or name in NAMES:
                    yield os.path.normpath(os.path.join(root, name))


def normalised_lines(path):
    """The file's meaningful lines as (text, line number), whitespace normalised."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read().split("\n")
    except OSError as e:
        print(f"find-duplicates: {path}: {e.strerror}", file=sys.stderr)
        return []
    kept = []
    for number, line in enumerate(raw, 1):
        text = " ".join(line.split())
        if MEANINGFUL.search(text) and not SKIPPED.match(text):
            kept.append((text, number))
    return kept


def find_runs(files, min_lines):
    """Maximal shared runs of at least min_lines lines, as (length, (file, i), (file, j))."""
    lines = {path: normalised_lines(path) for path in files}
    windows = defaultdict(list)
    for path, kept in lines.items():
        texts = [t for t, _ in kept]
        for i in range(len(texts) - min_lines + 1):
            windows[tuple(texts[i : i + min_lines])].append((path, i))

    def text(path, i):
        kept = lines[path]
        return kept[i][0] if 0 <= i < len(kept) else None

    runs = []
    for places in windows.values():
        for a in range(len(places)):
            for b in range(a + 1, len(places)):
                (pa, i), (pb, j) = places[a], places[b]
                # Start only where the run cannot be extended backwards: each run once.
                if text(pa, i - 1) is not None and text(pa, i - 1) == text(pb, j - 1):
                    continue
                length = min_lines
                while text(pa, i + length) is not None and text(pa, i + length) == text(
                    pb, j + length
                ):
                    length += 1
                # A run repeating itself within one file: only its part that does not overlap.
                if pa == pb:
                    length = min(length, j - i)
                    if length < min_lines:
                        continue
                runs.append((length, (pa, i), (pb, j)))
    runs.sort(key=lambda r: (-r[0], r[1], r[2]))
    return runs, lines


def changed_lines(base, files):
    """Line numbers added or changed since base, per file (working tree and index included)."""
    try:
        diff = subprocess.run(
            ["git", "diff", "-U0", "--no-color", "--no-ext-diff", base, "--", *files],
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        untracked = subprocess.run(
            ["git", "ls-files", "--others", "--exclude-standard", "--", *files],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.split()
    except (OSError, subprocess.CalledProcessError) as e:
        detail = getattr(e, "stderr", "") or str(e)
        print(f"find-duplicates: git diff {base} failed: {detail.strip()}", file=sys.stderr)
        sys.exit(2)
    changed = defaultdict(set)
    current = None
    for line in diff.split("\n"):
        if line.startswith("+++ "):
            name = line[4:]
            current = os.path.normpath(name[2:]) if name.startswith("b/") else None
        elif line.startswith("@@") and current:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
            if m:
                start, count = int(m.group(1)), int(m.group(2) or "1")
                changed[current].update(range(start, start + count))
    for name in untracked:
        changed[os.path.normpath(name)] = None  # the whole file is new
    return changed


def main():
    parser = argparse.ArgumentParser(
        description="Report runs of lines shared by two places, whitespace normalised."
    )
    parser.add_argument("paths", nargs="*", help="files or directories (default: %(default)s)")
    parser.add_argument("--min", type=int, default=6, help="shortest run reported (6)")
    parser.add_argument(
        "--changed", action="store_true", help="report only runs touching lines changed"
    )
    parser.add_argument(
        "--since", default="HEAD", metavar="BASE", help="changed since BASE (default HEAD)"
    )
    args = parser.parse_args()
    if args.min < 1:
        parser.error("--min must be at least 1")
    paths = args.paths or [p for p in DEFAULT_PATHS if os.path.exists(p)]
    files = list(dict.fromkeys(source_files(paths)))
    runs, lines = find_runs(files, args.min)

    if args.changed:
        changed = changed_lines(args.since, files)

        def touches(place, length):
            path, i = place
            if path not in changed:
                return False
            if changed[path] is None:
                return True
            numbers = range(lines[path][i][1], lines[path][i + length - 1][1] + 1)
            return any(n in changed[path] for n in numbers)

        runs = [r for r in runs if touches(r[1], r[0]) or touches(r[2], r[0])]

    def where(place, length):
        path, i = place
        return f"{path}:{lines[path][i][1]}-{lines[path][i + length - 1][1]}"

    for length, a, b in runs:
        print(f"{length} lines: {where(a, length)} and {where(b, length)}")
        print(f"    {lines[a[0]][a[1]][0]}")
    print(f"{len(runs)} shared run(s) of {args.min} or more lines in {len(files)} file(s)")
    return 1 if runs else 0


if __name__ == "__main__":
    sys.exit(main())
