"""Sources compiled by the installed hourvane-judge per its languages table: in each language
of the built-in table a right, a wrong and a broken source (a compile error, with the
compiler's words kept and on the contestant's page), a language of the contest's own table
that is not installed (one line before anything is judged, its sources not submitted), and a
built-in language replaced by the contest's table.
Usage: judge_languages_test.py BUILD_DIR"""

import os
import pwd
import subprocess
import sys
import tempfile
import unittest
from html import escape

from judge_test_support import install, judge, read_csv, read_text

BUILD = sys.argv.pop(1)

# A program per language that prints the sum of the two numbers of its input, plus ADD.
SOURCES = {
    "c": ("sum.c", '#include <stdio.h>\nint main(void) { long a, b; scanf("%ld %ld", &a, &b);'
                   ' printf("%ld\\n", a + b + ADD); return 0; }\n'),
    "cpp": ("sum.cpp", "#include <iostream>\nint main() { long a, b; std::cin >> a >> b;"
                       " std::cout << a + b + ADD << '\\n'; }\n"),
    "python3": ("sum.py", "a, b = map(int, input().split())\nprint(a + b + ADD)\n"),
    "java": ("sum.java", "import java.util.*;\npublic class Main { public static void main("
                         "String[] words) { Scanner in = new Scanner(System.in); long a = "
                         "in.nextLong(), b = in.nextLong(); System.out.println(a + b + ADD); "
                         "} }\n"),
    "javascript": ("sum.js", 'const [a, b] = require("fs").readFileSync(0, "utf8").trim()'
                             '.split(/\\s+/).map(Number);\nconsole.log(a + b + ADD);\n'),
    "rust": ("sum.rs", "use std::io::Read;\nfn main() { let mut text = String::new(); "
                       "std::io::stdin().read_to_string(&mut text).unwrap(); let v: Vec<i64> "
                       "= text.split_whitespace().map(|w| w.parse().unwrap()).collect(); "
                       'println!("{}", v[0] + v[1] + ADD); }\n'),
    "pascal": ("sum.pas", "var a, b: longint;\nbegin\n  readln(a, b);\n  writeln(a + b + ADD);"
                          "\nend.\n"),
}
TESTS = ((1, 2), (20, 22))


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)
    os.chmod(path, mode)


def contest(folder):
    write(os.path.join(folder, "tasks"), "sum 1 5 - tokens answer=stdout\n")
    for number, (a, b) in enumerate(TESTS, start=1):
        write(os.path.join(folder, "inputs", f"sum.i{number}"), f"{a} {b}\n")
        write(os.path.join(folder, "answers", f"sum.r{number}"), f"{a + b}\n")
    for language, (name, text) in SOURCES.items():
        write(os.path.join(folder, "contestants", f"right-{language}", name),
              text.replace("ADD", "0"))
        write(os.path.join(folder, "contestants", f"wrong-{language}", name),
              text.replace("ADD", "1"))
        write(os.path.join(folder, "contestants", f"broken-{language}", name),
              text.replace("ADD", "+ )"))
    # The contest's own table: a language that is not installed, and python3 run otherwise.
    write(os.path.join(folder, "languages"),
          "# the contest's own\n"
          "cobol | .cob | /nonexistent/cobc -x -o {binary} {source} | {binary}\n"
          "python3 | .py | /usr/bin/python3 -m py_compile {source} | /usr/bin/python3 -S {source}\n")
    write(os.path.join(folder, "contestants", "old-cobol", "sum.cob"), "DISPLAY 3.\n")
    # A link to a file of the judge's is no source: nothing of the file is read.
    write(os.path.join(folder, "secret.c"), "SECRET of the judge\n")
    os.makedirs(os.path.join(folder, "contestants", "link-c"))
    os.symlink(os.path.join(folder, "secret.c"), os.path.join(folder, "contestants", "link-c",
                                                               "sum.c"))
    write(os.path.join(folder, "contestants", "plain-python3", "sum.py"),
          "import sys\nsys.exit(1 if 'site' in sys.modules else 0)\n")


class Languages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory()
        cls.command = install(BUILD, cls.prefix.name)
        cls.folder = tempfile.TemporaryDirectory()
        contest(cls.folder.name)
        cls.done = judge(cls.command, cls.folder.name, "--jobs", "4")
        cls.results = os.path.join(cls.folder.name, "results")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()
        cls.folder.cleanup()

    def outcomes(self):
        rows = read_csv(os.path.join(self.results, "results.csv"))
        header = rows[0]
        return {(row[0], row[2]): dict(zip(header, row)) for row in rows[1:]}

    def test_each_language_compiles_and_runs_its_sources(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        outcomes = self.outcomes()
        for language in SOURCES:
            for test in ("1", "2"):
                with self.subTest(language=language, test=test):
                    right = outcomes[(f"right-{language}", test)]
                    self.assertEqual((right["outcome"], right["points"]), ("AC", "5"), right)
                    wrong = outcomes[(f"wrong-{language}", test)]
                    self.assertEqual((wrong["outcome"], wrong["points"]), ("WA", "0"), wrong)
                    broken = outcomes[(f"broken-{language}", test)]
                    self.assertEqual((broken["status"], broken["verdict"], broken["outcome"],
                                      broken["points"]), ("CE", "compile-error", "CE", "0"), broken)
                    self.assertEqual(broken["message"], f"compile error ({language})")

    def test_the_compilers_words_are_kept_and_on_the_contestants_page(self):
        for language, (name, _) in SOURCES.items():
            with self.subTest(language=language):
                words = read_text(os.path.join(self.results, "work", f"broken-{language}",
                                               "outputs", "sum.compile"))
                self.assertTrue(words.strip(), language)
                page = read_text(os.path.join(self.results, f"contestant-broken-{language}.html"))
                self.assertIn("The compiler's words", page)
                # Every run of the task says compile error, none a missing output.
                self.assertEqual(page.count("<td>compile-error</td>"), 2)
                self.assertNotIn("<td>missing-output</td>", page)
                standings = read_text(os.path.join(self.results, "standings.html"))
                self.assertIn("verdict compile-error", standings)
                first_line = words.strip().splitlines()[0]
                self.assertIn(escape(first_line), page)
                handout = read_text(os.path.join(self.results,
                                                 f"handout-broken-{language}.html"))
                self.assertIn(escape(first_line), handout)
                self.assertNotIn("standings.html", handout)

    def test_a_language_not_installed_is_one_line_before_anything_is_judged(self):
        said = self.done.stderr.splitlines()
        self.assertEqual(said[0], "hourvane-judge: language cobol: /nonexistent/cobc is not "
                                  "installed: 1 source judged as not submitted (named below)")
        self.assertIn(f"hourvane-judge: {self.folder.name}/contestants/old-cobol/sum.cob: "
                      "language cobol: /nonexistent/cobc is not installed: judged as not "
                      "submitted", said)
        outcomes = self.outcomes()
        self.assertEqual(outcomes[("old-cobol", "1")]["outcome"], "NS")

    def test_a_link_is_no_source_and_what_it_names_is_never_read(self):
        outcomes = self.outcomes()
        self.assertEqual((outcomes[("link-c", "1")]["status"], outcomes[("link-c", "1")]["outcome"]),
                         ("XX", "NS"))
        work = os.path.join(self.results, "work", "link-c")
        self.assertFalse(os.path.exists(os.path.join(work, "outputs", "sum.compile")))
        for root, _, files in os.walk(work):
            for name in files:
                with open(os.path.join(root, name), "rb") as kept:
                    self.assertNotIn(b"SECRET", kept.read(), name)

    def test_the_contests_table_replaces_a_language_of_the_same_name(self):
        # Run with -S, as the contest's table says: no site module, so it ends with 0.
        outcomes = self.outcomes()
        self.assertEqual(outcomes[("plain-python3", "1")]["status"], "OK")


@unittest.skipUnless(os.geteuid() == 0, "judging as another user needs root")
class NotRoot(unittest.TestCase):
    def test_a_judge_who_is_not_root_compiles_and_runs_every_language(self):
        # Without the box's group the runner holds memory as an address-space limit, which a
        # JVM's reserve alone passes as it starts.
        nobody = pwd.getpwnam("nobody")
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            command = install(BUILD, os.path.join(folder, "prefix"))
            contest_folder = os.path.join(folder, "contest")
            write(os.path.join(contest_folder, "tasks"), "sum 1 5 - tokens answer=stdout\n")
            write(os.path.join(contest_folder, "inputs", "sum.i1"), "1 2\n")
            write(os.path.join(contest_folder, "answers", "sum.r1"), "3\n")
            for language, (name, text) in SOURCES.items():
                write(os.path.join(contest_folder, "contestants", language, name),
                      text.replace("ADD", "0"))
            for root, folders, files in os.walk(folder):
                for name in folders + files:
                    path = os.path.join(root, name)
                    os.chmod(path, os.stat(path).st_mode | 0o755 if name in folders
                             else os.stat(path).st_mode | 0o444)
            for root, folders, files in os.walk(contest_folder):
                for name in [""] + folders + files:
                    os.chown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)
            done = subprocess.run(
                ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                 "--clear-groups", "env", "-i", f"PATH={os.environ['PATH']}", "HOME=/tmp",
                 command, contest_folder, "--jobs", "4"],
                stdin=subprocess.DEVNULL, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            rows = read_csv(os.path.join(contest_folder, "results", "results.csv"))
            outcomes = {row[0]: dict(zip(rows[0], row)) for row in rows[1:]}
            for language in SOURCES:
                with self.subTest(language=language):
                    self.assertEqual(outcomes[language]["outcome"], "AC", outcomes[language])


if __name__ == "__main__":
    unittest.main()
