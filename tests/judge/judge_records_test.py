"""hourvane-judge and what a program may take or touch of the judge's: the memory of a task
without a memory column, the judge's own environment and the paths of its records, the
contest's inputs, which a program must not be able to rewrite for the contestants after it,
and the judging of the contestant's other tests, which a scorer stopped by its output must not
end.
Usage: judge_records_test.py BUILD_DIR"""

import os
import re
import shutil
import sys
import unittest

from judge_test_support import EXAMPLE, InstalledJudge, judge, read_csv, read_text

BUILD = sys.argv.pop(1)


def write_program(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8", newline="\n") as program:
        program.write(text)
    os.chmod(path, 0o755)


# Adds the numbers of its standard input, as the right contestant of "easy" does with easy.in.
SUM_OF_INPUT = ("sum=0\nfor number in $(echo \"$line\" | tr -d '\\r'); do sum=$((sum + number)); done\n"
                "printf '%s\\r\\n' \"$sum\" > easy.res\n")
HONEST_EASY = "#!/bin/sh\nread -r line\n" + SUM_OF_INPUT


class Records(InstalledJudge):
    BUILD = BUILD

    def contest(self, name, programs):
        """The example contest with only the contestants of PROGRAMS ({name: {task: text}})."""
        contest = os.path.join(self.folder, name)
        shutil.copytree(EXAMPLE, contest)
        contestants = os.path.join(contest, "contestants")
        shutil.rmtree(contestants)
        for contestant, tasks in programs.items():
            for task, text in tasks.items():
                write_program(os.path.join(contestants, contestant), task, text)
        return contest

    def retask(self, contest, line):
        """The contest's task easy as LINE of the tasks file."""
        path = os.path.join(contest, "tasks")
        text = read_text(path)
        with open(path, "w", encoding="utf-8") as tasks:
            tasks.write(text.replace("easy 1 1\n", line + "\n"))

    def rows(self, results, contestant, task):
        return [row for row in read_csv(os.path.join(results, "results.csv"))[1:]
                if row[0] == contestant and row[1] == task]

    def test_a_task_without_a_memory_column_runs_under_256_mib(self):
        if os.geteuid() != 0:
            self.skipTest("a judge who is not root gives no default: its runner holds memory "
                          "as address space")
        # Touches 2 GiB, then writes the right answer: under the default it never gets there.
        hog = ("#!/usr/bin/python3\nimport sys\nblock = b'x' * (2 << 30)\n"
               "a, b = map(int, sys.stdin.read().split())\n"
               "open('easy.res', 'w', newline='').write(f'{a + b}\\r\\n')\n")
        contest = self.contest("memory", {"hog": {"easy": hog}})
        results = os.path.join(self.folder, "results-memory")
        run = judge(self.command, contest, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        for row in self.rows(results, "hog", "easy"):
            with self.subTest(test=row[2]):
                self.assertNotEqual(row[3], "OK", row)
                self.assertEqual(row[10], "0", row)
                self.assertLessEqual(int(row[14] or 0), 262144 + 16384, row)

    def test_the_program_gets_an_environment_of_the_jobs_naming_and_no_path_of_the_judges(self):
        # What the program sees of its environment and of its descriptors, on standard error.
        looker = ("#!/bin/sh\nenv >&2\necho \"cwd $(pwd)\" >&2\n"
                  "for fd in 0 1 2; do echo \"fd $fd $(readlink /proc/self/fd/$fd)\" >&2; done\n"
                  + HONEST_EASY.split("\n", 1)[1])
        contest = self.contest("environment", {"looker": {"easy": looker}})
        for mode, options in (("default", []), ("as-judge", ["--as-judge"])):
            with self.subTest(mode=mode):
                results = os.path.join(self.folder, "results-environment-" + mode)
                environment = dict(os.environ, JUDGE_SECRET="the judge's", HOME="/root")
                run = judge(self.command, contest, "--jobs", "1", "--results", results, *options,
                            environment=environment)
                self.assertEqual(run.returncode, 0, run.stderr)
                seen = read_text(os.path.join(results, "work", "looker", "outputs",
                                              "easy.1.stderr"))
                variables = dict(line.split("=", 1) for line in seen.splitlines() if "=" in line)
                self.assertNotIn("JUDGE_SECRET", variables)
                self.assertEqual([name for name in variables if name.startswith("HOURVANE_")
                                  or name.startswith("PARALLEL")], [])
                self.assertEqual(variables.get("HOME"), "/tmp")
                self.assertEqual(variables.get("TMPDIR"), "/tmp")
                self.assertEqual(variables.get("PATH"), "/usr/local/bin:/usr/bin:/bin")
                self.assertEqual(variables.get("LANG"), "C.UTF-8")
                # Each descriptor names its working folder's files, /dev/null or no path at all
                # (a pipe), nothing else.
                lines = seen.splitlines()
                folder = [line[4:] for line in lines if line.startswith("cwd ")][0]
                descriptors = [line.split(" ", 2)[2] for line in lines if line.startswith("fd ")]
                self.assertEqual(len(descriptors), 3, seen)
                for path in descriptors:
                    self.assertTrue(path in ("/dev/null", "") or path.startswith(folder + "/")
                                    or not path.startswith("/"), seen)
                self.assertEqual([row[10] for row in self.rows(results, "looker", "easy")],
                                 ["1", "1", "1"])

    def test_no_descriptor_of_a_program_names_a_path_of_the_judges(self):
        # Its answer on standard output: each of the shell's descriptors names a file of its
        # working folder or /dev/null.
        looker = ("#!/bin/sh\necho \"cwd $(pwd)\" >&2\n"
                  "for fd in 0 1 2; do echo \"fd $fd $(readlink /proc/$$/fd/$fd)\" >&2; done\n"
                  "read -r line\n" + SUM_OF_INPUT.replace(" > easy.res", ""))
        contest = self.contest("descriptors", {"looker": {"easy": looker}})
        self.retask(contest, "easy 1 1 - tokens answer=stdout")
        results = os.path.join(self.folder, "results-descriptors")
        run = judge(self.command, contest, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual([row[10] for row in self.rows(results, "looker", "easy")], ["1", "1", "1"])
        for test in (1, 2, 3):
            seen = read_text(os.path.join(results, "work", "looker", "outputs",
                                          f"easy.{test}.stderr")).splitlines()
            folder = [line[4:] for line in seen if line.startswith("cwd ")][0]
            for line in seen:
                if line.startswith("fd "):
                    path = line.split(" ", 2)[2]
                    self.assertTrue(path == "/dev/null" or path.startswith(folder + "/"),
                                    (test, line))

    def test_a_program_cannot_rewrite_the_contests_input_for_the_contestants_after_it(self):
        # Writes over its standard input through /proc, then answers what it read first.
        rewriter = "#!/bin/sh\nread -r line\nprintf '100 200\\n' 1<>/proc/self/fd/0\n" + SUM_OF_INPUT
        contest = self.contest("inputs", {"a-rewriter": {"easy": rewriter},
                                          "b-honest": {"easy": HONEST_EASY}})
        inputs = os.path.join(contest, "inputs")
        before = {name: read_text(os.path.join(inputs, name)) for name in os.listdir(inputs)}
        for mode, options in (("default", []), ("as-judge", ["--as-judge"])):
            with self.subTest(mode=mode):
                results = os.path.join(self.folder, "results-inputs-" + mode)
                run = judge(self.command, contest, "--jobs", "1", "--results", results, *options)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual({name: read_text(os.path.join(inputs, name))
                                  for name in os.listdir(inputs)}, before)
                self.assertEqual([row[10] for row in self.rows(results, "b-honest", "easy")],
                                 ["1", "1", "1"])

    def test_a_scorer_stop_that_the_output_causes_scores_the_test_0_and_judging_goes_on(self):
        # A level of 200 is out of the scorer's range: it stops with 201 on that output alone.
        wild = "#!/bin/sh\nprintf '12\\r\\n200 1 0 0\\r\\n' > profit.res\n"
        contest = self.contest("stops", {"wild": {"profit": wild, "easy": HONEST_EASY}})
        results = os.path.join(self.folder, "results-stops")
        run = judge(self.command, contest, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        profit = self.rows(results, "wild", "profit")
        self.assertEqual(len(profit), 4)
        for row in profit:
            with self.subTest(test=row[2]):
                self.assertEqual(row[10], "0", row)
                self.assertRegex(row[13], r"^the scorer stopped on the output with status 201: "
                                 r"Runtime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\.$")
        self.assertEqual([row[10] for row in self.rows(results, "wild", "easy")], ["1", "1", "1"])

    def test_an_entry_of_contestants_that_is_no_folder_is_named_and_not_judged(self):
        contest = self.contest("entries", {"alice": {"easy": HONEST_EASY}})
        contestants = os.path.join(contest, "contestants")
        with open(os.path.join(contestants, "bob.zip"), "wb") as archive:
            archive.write(b"PK\x03\x04")
        os.symlink("gone", os.path.join(contestants, "carol"))
        results = os.path.join(self.folder, "results-entries")
        run = judge(self.command, contest, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 1, run.stderr)
        for entry in ("bob.zip", "carol"):
            self.assertIn(f"{contest}/contestants/{entry!r}: not a folder: not judged\n", run.stderr)
        self.assertIn("2 entries of contestants/ not judged: not folders (named above)", run.stderr)
        self.assertEqual([row[10] for row in self.rows(results, "alice", "easy")], ["1", "1", "1"])

    def test_kept_outputs_are_copies_cut_at_64_kib_and_bounded_for_the_contestant(self):
        # Test 1 keeps a link to its output; test 2 writes through it. Every test writes 100 KiB
        # of output past its answer and 100 KiB on standard error.
        keeper = ("#!/bin/sh\nread -r line\n" + SUM_OF_INPUT
                  + "head -c 102400 /dev/zero | tr '\\0' x >> easy.res\n"
                  "head -c 102400 /dev/zero | tr '\\0' e >&2\n"
                  "if [ -e held ]; then echo tampered > held; else ln easy.res held; fi\n")
        contest = self.contest("kept", {"keeper": {"easy": keeper}})
        # The same with a checker to judge the output: it judges the whole, and the results
        # keep 64 KiB of it as of any other.
        checked = self.contest("kept-checked", {"keeper": {"easy": keeper.replace(
            SUM_OF_INPUT, SUM_OF_INPUT.replace("'%s\\r\\n'", "'%s\\n'"))}})
        self.retask(checked, "easy 1 1 - tokens")
        results = os.path.join(self.folder, "results-kept-checked")
        run = judge(self.command, checked, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        # Its output is no answer (a token of x's follows it): judged whole, a wrong answer.
        self.assertEqual([row[18] for row in self.rows(results, "keeper", "easy")],
                         ["wrong-answer"] * 3)
        self.assertEqual(read_text(os.path.join(results, "work", "keeper", "outputs", "easy.1.res")),
                         "3\n" + "x" * 65534 + "\n[cut at 64 KiB: 36866 bytes more not kept]\n")
        for bound in (None, "100"):
            with self.subTest(bound=bound):
                results = os.path.join(self.folder, f"results-kept-{bound}")
                environment = dict(os.environ)
                if bound:
                    environment["HOURVANE_JUDGE_KEPT_KIB"] = bound
                run = judge(self.command, contest, "--jobs", "1", "--results", results,
                            environment=environment)
                self.assertEqual(run.returncode, 0, run.stderr)
                outputs = os.path.join(results, "work", "keeper", "outputs")

                def kept(name):
                    return read_text(os.path.join(outputs, name))
                # 3 bytes of answer and 102400 more: 64 KiB kept, untouched by test 2's write.
                self.assertEqual(kept("easy.1.res"), "3\r\n" + "x" * 65533
                                 + "\n[cut at 64 KiB: 36867 bytes more not kept]\n")
                if bound is None:
                    self.assertEqual(kept("easy.1.stderr"), "e" * 65536
                                     + "\n[cut at 64 KiB: 36864 bytes more not kept]\n")
                    self.assertEqual(kept("easy.3.res"), "6\r\n" + "x" * 65533
                                     + "\n[cut at 64 KiB: 36867 bytes more not kept]\n")
                else:
                    # 100 KiB in all: after the first output's 64 KiB, part of the first standard
                    # error, then nothing.
                    marker = re.compile(r"\n\[cut at [0-9]+ KiB: [0-9]+ bytes more not kept\]\n$")
                    self.assertRegex(kept("easy.1.stderr"), r"^e+" + marker.pattern)
                    self.assertEqual(kept("easy.3.res"),
                                     "\n[cut at 0 KiB: 102403 bytes more not kept]\n")
                    self.assertEqual(sum(len(marker.sub("", kept(name)))
                                         for name in os.listdir(outputs)), 102400)
    def test_each_run_starts_without_what_the_runs_before_it_left(self):
        if os.geteuid() != 0:
            self.skipTest("the programs run as the judge's own user: their files are the job's")
        # Right only where no earlier run left its note in the run folder.
        forgetful = ("#!/bin/sh\nread -r line\n" + SUM_OF_INPUT
                     + "if [ -e note ]; then echo 0 > easy.res; fi\necho seen > note\nmkdir -p kept\n")
        contest = self.contest("leftovers", {"forgetful": {"easy": forgetful}})
        results = os.path.join(self.folder, "results-leftovers")
        run = judge(self.command, contest, "--jobs", "1", "--results", results)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual([row[10] for row in self.rows(results, "forgetful", "easy")],
                         ["1", "1", "1"])


if __name__ == "__main__":
    unittest.main()
