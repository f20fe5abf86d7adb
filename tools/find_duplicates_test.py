#!/usr/bin/env python3
"""Checks tools/find-duplicates.py on small trees: python3 tools/find_duplicates_test.py"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "find-duplicates.py")

SHARED = ["int a = 1;", "int b = 2;", "int c = 3;", "int d = 4;", "int e = 5;", "int f = 6;"]


def run(cwd, *args):
    return subprocess.run(
        [sys.executable, TOOL, *args], cwd=cwd, capture_output=True, text=True
    )


class FindDuplicatesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, lines):
        with open(os.path.join(self.root, name), "w") as f:
            f.write("\n".join(lines) + "\n")

    def test_runs_found_through_layout_and_boilerplate_and_only_from_six_lines(self):
        # Same statements, other indentation and spacing, a brace and an include in between:
        # one run of six, reported with the lines it really spans.
        self.write("a.cpp", SHARED[:3] + ["}", ""] + SHARED[3:] + ["int g = 7;"])
        self.write(
            "b.cpp",
            ["void F() {"] + ["    " + s.replace(" = ", "  =  ") for s in SHARED[:4]]
            + ['#include "x.h"'] + SHARED[4:] + ["int g = 8;"],
        )
        # Five shared lines are no finding.
        self.write("c.cpp", SHARED[:5] + ["int z = 0;"] + ["int y = 9;"])
        self.write("d.cpp", ["int q = 1;"] + SHARED[:5])
        out = run(self.root, ".")
        self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
        findings = [l for l in out.stdout.splitlines() if " lines: " in l]
        self.assertEqual(findings, ["6 lines: a.cpp:1-8 and b.cpp:2-8"], out.stdout)
        self.assertEqual(out.stderr, "")

    def test_a_line_repeated_in_one_file_is_one_finding_and_none_is_status_zero(self):
        self.write("r.cpp", ["x;"] * 12)
        out = run(self.root, "r.cpp")
        self.assertEqual([l for l in out.stdout.splitlines() if " lines: " in l],
                         ["6 lines: r.cpp:1-6 and r.cpp:7-12"])
        self.write("r.cpp", ["x;"] * 11)
        self.assertEqual(run(self.root, "r.cpp").returncode, 0)

    def test_changed_reports_only_runs_touching_changed_lines(self):
        git = lambda *a: subprocess.run(["git", *a], cwd=self.root, check=True,
                                        capture_output=True)
        git("init", "-q")
        self.write("old1.cpp", SHARED)
        self.write("old2.cpp", SHARED)
        git("add", ".")
        git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "base")
        self.assertEqual(run(self.root, "--changed", ".").returncode, 0)
        self.write("new.cpp", ["int n = 0;"] + SHARED)  # untracked: all of it is new
        out = run(self.root, "--changed", "--since", "HEAD", ".")
        self.assertEqual(out.returncode, 1)
        self.assertIn("new.cpp:2-7", out.stdout)
        self.assertNotIn("old1.cpp:1-6 and old2.cpp", out.stdout)


if __name__ == "__main__":
    unittest.main()
