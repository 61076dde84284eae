#!/usr/bin/env python3
"""Every benchmark program answers --help with its usage: it exits at once
with status 0, prints a line starting "usage:" and writes nothing (a
generator once took the word for its output file's name and wrote 75 MB,
and a benchmark ran in full).

    test_bench_help.py BIN_FOLDER PROGRAM...
"""
import os
import subprocess
import sys
import tempfile
import unittest

BIN = sys.argv[1] if len(sys.argv) > 1 else ""
PROGRAMS = sys.argv[2:]


class HelpCase(unittest.TestCase):
    def test_each_program_answers_help(self):
        self.assertTrue(PROGRAMS, "no programs named")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for name in PROGRAMS:
            for word in ("--help", "-h"):
                with self.subTest(program=name, word=word), tempfile.TemporaryDirectory() as cwd:
                    try:
                        done = subprocess.run([os.path.join(BIN, name), word], cwd=cwd, env=env,
                                              capture_output=True, text=True, timeout=30)
                    except subprocess.TimeoutExpired:
                        self.fail("%s %s ran instead of answering" % (name, word))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertRegex(done.stdout, r"(?m)^usage: ")
                    self.assertEqual(os.listdir(cwd), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
