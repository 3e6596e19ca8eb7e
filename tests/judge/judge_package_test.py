"""Problem packages read and graded: problem.yaml's name, type, limits and flags, the tests
of data/sample and data/secret in their groups, the validator found, the scores of groups
graded by sum, min and pass-fail, and a broken package refused with one line per fault."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "judge"))

from hourvane_judge.package_grading import best_score, grade  # noqa: E402
from hourvane_judge.problem_package import PackageError, read_package  # noqa: E402


def write_package(folder, files):
    """FILES: {path in the package: text}."""
    for path, text in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as output:
            output.write(text)
    return folder


def tests_of(names):
    files = {}
    for name in names:
        files[f"data/{name}.in"] = "1\n"
        files[f"data/{name}.ans"] = "1\n"
    return files


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.addCleanup(self.temporary.cleanup)

    def package(self, files, name="hello"):
        return write_package(os.path.join(self.temporary.name, name), files)

    def read(self, files, name="hello"):
        return read_package(self.package(files, name))

    def faults(self, files):
        with self.assertRaises(PackageError) as raised:
            self.read(files)
        return str(raised.exception).splitlines()


class Reading(PackageTest):
    def test_pass_fail_package(self):
        package = self.read({
            "problem.yaml": "name: Hello, World\nlimits:\n  time_limit: 1.5\n  memory: 256\n"
                            "validator_flags: float_tolerance 1e-6 case_sensitive\n",
            **tests_of(["sample/1", "secret/b", "secret/a", "secret/10"])})
        self.assertEqual(package.name, "Hello, World")
        self.assertEqual(package.short_name, "hello")
        self.assertFalse(package.scoring or package.interactive)
        self.assertIsNone(package.validator)
        self.assertEqual(package.time_limit, 1.5)
        self.assertEqual(package.limits["memory"], 256)
        self.assertEqual(package.limits["output"], 8)
        # Name order, as the format has it: 10 before a.
        self.assertEqual([test.name for test in package.tests()],
                         ["sample/1", "secret/10", "secret/a", "secret/b"])
        self.assertTrue(package.tests()[0].sample)
        self.assertFalse(package.tests()[1].sample)
        self.assertEqual(package.tests()[1].flags, ("float_tolerance", "1e-6", "case_sensitive"))

    def test_name_in_languages_and_the_folder_name_without_one(self):
        self.assertEqual(self.read({"problem.yaml": "name:\n  de: Hallo\n  en: Hello\n",
                                    **tests_of(["secret/1"])}).name, "Hello")
        self.assertEqual(self.read({"problem.yaml": "", **tests_of(["secret/1"])}).name, "hello")

    def test_time_limit_from_problem_yaml_then_timelimit_then_none(self):
        cases = [({"problem.yaml": "limits:\n  time_limit: 2\n", ".timelimit": "5\n"}, 2),
                 ({"problem.yaml": "limits:\n  memory: 64\n", ".timelimit": "0.5\n"}, 0.5),
                 ({"problem.yaml": "name: x\n"}, None)]
        for number, (files, expected) in enumerate(cases):
            with self.subTest(expected=expected):
                package = self.read({**files, **tests_of(["secret/1"])}, f"p{number}")
                self.assertEqual(package.time_limit, expected)

    def test_types_old_and_new(self):
        validator = {"output_validators/check/check.cpp": "int main() { return 42; }\n"}
        cases = [("type: interactive\n", validator, (False, True, False)),
                 ("validation: custom interactive\n", validator, (False, True, False)),
                 ("type: scoring\nvalidation: custom score\n", validator, (True, False, True)),
                 ("type: scoring\n", {"output_validator/check.py": "print()\n"}, (True, False, True)),
                 ("type: [scoring, interactive]\n", validator, (True, True, False)),
                 ("type: scoring\n", {}, (True, False, False))]
        for number, (text, files, expected) in enumerate(cases):
            with self.subTest(text=text):
                package = self.read({"problem.yaml": text, **files, **tests_of(["secret/1"])},
                                    f"p{number}")
                self.assertEqual((package.scoring, package.interactive, package.validator_scores),
                                 expected)

    def test_validator_languages(self):
        cases = [({"output_validators/v/v.c": ""}, "c"),
                 ({"output_validators/v.cpp": ""}, "cpp"),
                 ({"output_validators/v/a.cpp": "", "output_validators/v/b.h": ""}, "cpp"),
                 ({"output_validators/v/check.py": ""}, "python"),
                 ({"output_validator/build": "", "output_validator/x.go": ""}, "build")]
        for number, (files, language) in enumerate(cases):
            with self.subTest(language=language):
                package = self.read({"problem.yaml": "validation: custom\n", **files,
                                     **tests_of(["secret/1"])}, f"p{number}")
                self.assertEqual(package.validator.language, language)

    def test_group_flags_follow_the_problem_flags(self):
        package = self.read({"problem.yaml": "validator_flags: case_sensitive\n",
                             "data/secret/loose/testdata.yaml": "output_validator_flags: "
                                                                "float_tolerance 0.1\n",
                             **tests_of(["secret/loose/1", "secret/plain"])})
        flags = {test.name: test.flags for test in package.tests()}
        self.assertEqual(flags, {"secret/loose/1": ("case_sensitive", "float_tolerance", "0.1"),
                                 "secret/plain": ("case_sensitive",)})


class Grading(PackageTest):
    def scoring_package(self):
        return self.read({
            "problem.yaml": "type: scoring\n",
            "data/secret/g1/testdata.yaml": "accept_score: 30\ngrader_flags: min\n",
            "data/secret/g2/testdata.yaml": "accept_score: 10\n",
            **tests_of(["sample/1", "secret/g1/1", "secret/g1/2", "secret/g2/1", "secret/g2/2"])})

    def test_min_and_sum_groups(self):
        package = self.scoring_package()
        self.assertEqual(best_score(package.secret), 50)
        cases = [({}, "AC", 50),
                 ({"secret/g1/2": "WA"}, "WA", 20),
                 ({"secret/g2/1": "TLE"}, "TLE", 40),
                 ({"secret/g1/1": "WA", "secret/g2/2": "RTE"}, "RTE", 10),
                 ({"secret/g1/1": "WA", "secret/g1/2": "WA", "secret/g2/1": "WA",
                   "secret/g2/2": "WA"}, "WA", 0)]
        for failed, verdict, score in cases:
            with self.subTest(failed=failed):
                outcomes = {test.name: (failed.get(test.name, "AC"), None)
                            for test in package.tests()}
                groups = {}
                self.assertEqual(grade(package.secret, outcomes, into=groups).score, score)
                self.assertEqual(groups["secret"].verdict, verdict)

    def test_score_txt_counts_for_an_accepted_test_only(self):
        package = self.scoring_package()
        outcomes = {test.name: ("AC", None) for test in package.tests()}
        outcomes["secret/g2/1"] = ("AC", 2.5)
        outcomes["secret/g2/2"] = ("WA", 7.0)
        self.assertEqual(grade(package.secret, outcomes).score, 32.5)

    def test_declared_scores_are_shared(self):
        package = self.read({
            "problem.yaml": "type: scoring\n",
            "data/secret/testdata.yaml": "grading:\n  score: 100\n  aggregation: sum\n",
            "data/secret/g1/testdata.yaml": "grading:\n  score: 60\n  aggregation: pass-fail\n",
            **tests_of(["secret/g1/1", "secret/g1/2", "secret/g2/1", "secret/g2/2"])})
        self.assertEqual(best_score(package.secret), 100)
        outcomes = {test.name: ("AC", None) for test in package.tests()}
        outcomes["secret/g1/1"] = ("WA", None)
        outcomes["secret/g2/2"] = ("WA", None)
        groups = {}
        self.assertEqual(grade(package.secret, outcomes, into=groups).score, 20)
        self.assertEqual(groups["secret/g1"].score, 0)


class Faults(PackageTest):
    def test_each_fault_is_one_line(self):
        good = {"problem.yaml": "name: x\n", **tests_of(["secret/1"])}
        cases = [
            ({"problem.yaml": "name: [unclosed\n"}, "problem.yaml: does not parse as YAML at line 2"),
            ({"problem.yaml": None}, "problem.yaml: missing"),
            ({"data/secret/1.in": None, "data/secret/1.ans": None}, "data/secret/: no tests"),
            ({"data/secret/2.in": "2\n"}, "data/secret/2.in: no 2.ans beside it"),
            ({"problem.yaml": "type: bogus\n"}, "problem.yaml: type 'bogus' is none of"),
            ({"problem.yaml": "validation: custom\n"}, "output_validators/: missing"),
            ({"problem.yaml": "validation: custom\n", "output_validators/v/V.java": ""},
             "output_validators/v: no validator the judge can build"),
            ({"data/secret/testdata.yaml": "grading: custom\n"}, "a custom grader is not judged"),
            ({"problem.yaml": "limits:\n  memory: -1\n"}, "limits memory -1 is not a number above 0"),
            ({"data/secret/testdata.yaml": "a: [\n"}, "data/secret/testdata.yaml: does not parse"),
            ({"problem.yaml": "type: multi-pass\n"}, "type multi-pass is not judged here"),
            ({".timelimit": "soon\n"}, ".timelimit: 'soon' is not a number"),
        ]
        for number, (change, expected) in enumerate(cases):
            with self.subTest(expected=expected):
                files = dict(good, **change)
                files = {path: text for path, text in files.items() if text is not None}
                with self.assertRaises(PackageError) as raised:
                    read_package(self.package(files, f"p{number}"))
                lines = str(raised.exception).splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(expected, lines[0])

    def test_every_fault_is_told(self):
        lines = self.faults({"problem.yaml": "type: bogus\nlimits:\n  output: x\n",
                             "data/sample/1.in": "1\n"})
        self.assertEqual(len(lines), 4, lines)

    def test_unknown_key_is_a_note(self):
        package = self.read({"problem.yaml": "nmae: typo\n", **tests_of(["secret/1"])})
        self.assertEqual(package.notes, ("problem.yaml: key 'nmae' is not known, and is set aside",))


if __name__ == "__main__":
    unittest.main()
