// The keys of the key:value reports, named once for every program that writes or reads them:
// the runner (run report), the scorer (test report), the judging job's helper, and
// hourvane-judge's tables, which read the keys from this file (hourvane_judge/report_keys.py):
// one `inline constexpr char NAME[] = "key";` per line. The judge's own reports use them too:
// the job's helper writes a run report of its own for a source that did not compile, and the
// package helper a result report per test that hourvane-judge's package check reads.
#pragma once

namespace report_keys {

// Either report, after a run-time stop: its code and words.
inline constexpr char STOP[] = "stop";
inline constexpr char MESSAGE[] = "message";

// The run report (HOURVANE_REPORT).
inline constexpr char STATUS[] = "status";
inline constexpr char EXIT_CODE[] = "exitcode";
inline constexpr char EXIT_SIGNAL[] = "exitsig";
inline constexpr char KILLED[] = "killed";
inline constexpr char TICKS[] = "ticks";
inline constexpr char TIME[] = "time";
inline constexpr char TIME_WALL[] = "time-wall";
inline constexpr char MAX_RSS[] = "max-rss";
inline constexpr char MAX_MEMORY[] = "max-memory";
inline constexpr char MEMORY_LIMIT[] = "memory-limit";
inline constexpr char OOM_KILLED[] = "oom-killed";

// The test report (SCORER_REPORT).
inline constexpr char TASK[] = "task";
inline constexpr char TEST[] = "test";
inline constexpr char SLOT[] = "slot";
inline constexpr char VERDICT[] = "verdict";
inline constexpr char VALUE_PASSED[] = "value-passed";
inline constexpr char ALLOCATION_PASSED[] = "allocation-passed";
inline constexpr char MARK[] = "mark";
inline constexpr char TOTAL[] = "total";
inline constexpr char OFFSET[] = "offset";
inline constexpr char LINE[] = "line";
inline constexpr char COLUMN[] = "column";
inline constexpr char EXPECTED[] = "expected";
inline constexpr char FOUND[] = "found";
inline constexpr char CLAIMED[] = "claimed";
inline constexpr char REFERENCE[] = "reference";
inline constexpr char ALLOCATION_VALUE[] = "allocation-value";
inline constexpr char CHECKER_VERDICT[] = "checker-verdict";
inline constexpr char CHECKER_MESSAGE[] = "checker-message";
inline constexpr char CHECKER_POINTS[] = "checker-points";

// The result report of a problem package's test (the package helper's reports/N.result), after
// its TEST.
inline constexpr char OUTCOME[] = "outcome";
inline constexpr char VALIDATOR_STATUS[] = "validator-status";
inline constexpr char VALIDATOR_FAILURE[] = "validator-failure";
inline constexpr char JUDGE_MESSAGE[] = "judge-message";
inline constexpr char SCORE[] = "score";

}  // namespace report_keys
