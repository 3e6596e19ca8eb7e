// Validators of problem packages as the job calls them: their statuses, limits, folder and
// feedback; an interactive run's two programs joined, and the outcome of their ends.
#include "judge/job_helpers/interactive_run.h"
#include "judge/job_helpers/validator_call.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using job_helpers::RunEnd;
using Kind = job_helpers::ValidatorEnd::Kind;

namespace {

class Folder {
public:
    Folder()
        : m_path(std::filesystem::temp_directory_path()
            / ("package_validation_test_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count)))
    {
        std::filesystem::create_directories(m_path);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_path / name, std::ios::binary) << text;
        return (m_path / name).string();
    }
    std::string path(const std::string& name) const { return (m_path / name).string(); }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

job_helpers::ValidatorRequest request_for(const Folder& folder, const std::string& script)
{
    job_helpers::ValidatorRequest request;
    request.program = {"/bin/sh", "-c", script, "validator"};
    request.input = folder.file("in", "7\n");
    request.answer = folder.file("ans", "49\n");
    request.flags = {"case_sensitive"};
    request.folder = folder.path("validator");
    request.limits.wall_ms = 2000;
    return request;
}

}  // namespace

TEST(InteractiveOutcome, WhoEndedFirstAndHow)
{
    struct Case {
        RunEnd program;
        Kind validator;
        bool program_first;
        const char* outcome;
    };
    const Case cases[] = {
        {RunEnd::Ok, Kind::Accepted, true, "AC"},
        {RunEnd::Ok, Kind::Accepted, false, "AC"},
        {RunEnd::Ok, Kind::Rejected, false, "WA"},
        {RunEnd::Ok, Kind::Rejected, true, "WA"},
        {RunEnd::Ok, Kind::Failed, true, "JE"},
        // Crashed before the validator ended: its own failure, whatever the validator said.
        {RunEnd::Crashed, Kind::Rejected, true, "RTE"},
        {RunEnd::Crashed, Kind::Failed, true, "RTE"},
        {RunEnd::TimeLimit, Kind::Rejected, true, "TLE"},
        {RunEnd::MemoryLimit, Kind::Rejected, true, "MLE"},
        {RunEnd::OutputLimit, Kind::Rejected, true, "OLE"},
        // The validator rejected first: a wrong answer, however the program ended after.
        {RunEnd::Crashed, Kind::Rejected, false, "WA"},
        {RunEnd::TimeLimit, Kind::Rejected, false, "WA"},
        {RunEnd::Crashed, Kind::Failed, false, "JE"},
        // A right answer, then a crash or the time up: the program did not end cleanly.
        {RunEnd::Crashed, Kind::Accepted, false, "RTE"},
        {RunEnd::TimeLimit, Kind::Accepted, false, "TLE"},
        // A write after the validator ended: the validator's word stands, whatever order was seen.
        {RunEnd::BrokenPipe, Kind::Rejected, true, "WA"},
        {RunEnd::BrokenPipe, Kind::Accepted, true, "AC"},
        {RunEnd::BrokenPipe, Kind::Failed, true, "JE"},
        {RunEnd::NotStarted, Kind::Rejected, true, "JE"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(each.program)) + " "
            + std::to_string(static_cast<int>(each.validator)) + " " + std::to_string(each.program_first));
        EXPECT_EQ(job_helpers::interactive_outcome(each.program, each.validator, each.program_first), each.outcome);
    }
}

TEST(InteractiveOutcome, RunReportWords)
{
    EXPECT_EQ(job_helpers::run_end_of("OK", "", false), RunEnd::Ok);
    EXPECT_EQ(job_helpers::run_end_of("TO", "", false), RunEnd::TimeLimit);
    EXPECT_EQ(job_helpers::run_end_of("SG", "9", true), RunEnd::MemoryLimit);
    EXPECT_EQ(job_helpers::run_end_of("SG", "25", false), RunEnd::OutputLimit);
    EXPECT_EQ(job_helpers::run_end_of("SG", "13", false), RunEnd::BrokenPipe);
    EXPECT_EQ(job_helpers::run_end_of("SG", "11", false), RunEnd::Crashed);
    EXPECT_EQ(job_helpers::run_end_of("RE", "", false), RunEnd::Crashed);
    EXPECT_EQ(job_helpers::run_end_of("XX", "", false), RunEnd::NotStarted);
}

TEST(ValidatorCall, StatusesFeedbackAndLimits)
{
    struct Case {
        const char* script;
        Kind kind;
        const char* why;
        const char* message;
        const char* score;
        long wall_ms = 60000;
    };
    const Case cases[] = {
        {"read x; [ \"$x\" = 49 ] && exit 42; exit 43", Kind::Accepted, "", "", nullptr},
        {"echo 'found 48' > \"$3/judgemessage.txt\"; exit 43", Kind::Rejected, "", "found 48\n", nullptr},
        {"echo ' 12.5 ' > \"$3/score.txt\"; exit 42", Kind::Accepted, "", "", "12.5"},
        {"exit 0", Kind::Failed, "exited with status 0, neither 42 nor 43", "", nullptr},
        {"kill -SEGV $$", Kind::Failed, "was ended by signal 11 (Segmentation fault)", "", nullptr},
        {"sleep 30", Kind::Failed, "ran past its 0.3 s", "", nullptr, 300},
        {"while :; do :; done", Kind::Failed, "ran past its 1 s of CPU time", "", nullptr},
        // Its arguments as the format has them, and a folder of its own as its working folder.
        {"[ \"$1\" = \"$IN\" ] && [ \"$2\" = \"$ANS\" ] && [ \"$4\" = case_sensitive ] && [ \"$PWD/feedback/\" = "
         "\"$3\" ]"
         " && exit 42; exit 43",
            Kind::Accepted, "", "", nullptr},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        Folder folder;
        job_helpers::ValidatorRequest request = request_for(folder, each.script);
        request.limits.cpu_seconds = 1;
        request.limits.wall_ms = each.wall_ms;
        setenv("IN", request.input.c_str(), 1);
        setenv("ANS", request.answer.c_str(), 1);
        job_helpers::ValidatorEnd end;
        std::string why;
        ASSERT_TRUE(job_helpers::call_validator(request, folder.file("out", "49\n"), end, why)) << why;
        EXPECT_EQ(end.kind, each.kind);
        EXPECT_EQ(end.why, each.why);
        EXPECT_EQ(end.judge_message, each.message);
        EXPECT_EQ(end.has_score, each.score != nullptr);
        if (each.score != nullptr) {
            EXPECT_EQ(end.score, each.score);
        }
    }
}

TEST(ValidatorCall, WhatItStartedEndsWithIt)
{
    Folder folder;
    job_helpers::ValidatorRequest request = request_for(folder, "sleep 30 & echo $! > \"$3/left\"; exit 42");
    job_helpers::ValidatorEnd end;
    std::string why;
    ASSERT_TRUE(job_helpers::call_validator(request, folder.file("out", ""), end, why)) << why;
    EXPECT_EQ(end.kind, Kind::Accepted);
    std::ifstream left(folder.path("validator/feedback/left"));
    pid_t pid = 0;
    left >> pid;
    ASSERT_GT(pid, 0);
    // Ended, though perhaps not yet reaped by its parent's parent.
    for (int tries = 0; tries < 100 && kill(pid, 0) == 0; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip, state;
        stat >> skip >> skip >> state;
        if (state == "Z")
            break;
        usleep(10000);
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    stat >> skip >> skip >> state;
    EXPECT_TRUE(state.empty() || state == "Z") << state;
}

TEST(InteractiveRun, TheTwoProgramsTalkAndEachEndEndsTheOther)
{
    // The validator gives the number, expects its square, says so.
    const std::string validator = "echo 7; read x; [ \"$x\" = 49 ] && exit 42; exit 43";
    struct Case {
        const char* program;
        int runner_status;
        Kind kind;
        // Which ended first, where only one order can be: -1 where either can.
        int program_first;
    };
    const Case cases[] = {
        {"read n; echo $((n * n))", 0, Kind::Accepted, -1},
        {"read n; echo $((n + n))", 0, Kind::Rejected, -1},
        // Ends at once without a word: the validator reads the end and rejects.
        {"exit 3", 3, Kind::Rejected, 1},
        // A wrong answer, then the end of its input read, then a failure: the validator's
        // reject ended it.
        {"read n; echo 48; read m; exit 3", 3, Kind::Rejected, 0},
        // Floods without reading: the validator rejects its first line, and the flood ends
        // with a broken pipe. Its status says the validator ended first; which end the judge
        // sees first is the scheduler's, as the two ends come within a write of each other.
        {"while :; do echo 1; done", 128 + SIGPIPE, Kind::Rejected, -1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.program);
        Folder folder;
        job_helpers::ValidatorRequest request = request_for(folder, validator);
        job_helpers::ChildRun program;
        program.words = {"/bin/sh", "-c", each.program};
        job_helpers::InteractiveEnd end;
        std::string why;
        ASSERT_TRUE(job_helpers::run_interactive(program, request, end, why)) << why;
        EXPECT_EQ(end.runner_status, each.runner_status);
        EXPECT_EQ(end.validator.kind, each.kind);
        if (each.program_first >= 0) {
            EXPECT_EQ(end.program_first, each.program_first == 1);
        }
    }
}

TEST(InteractiveRun, WhatTheValidatorWritesAfterTheProgramEndedIsNoFailureOfIts)
{
    // The right answer, and the program ends without reading the validator's last word, which
    // fails as a write to a pipe without a reader (as a validator in Python fails on it).
    Folder folder;
    job_helpers::ValidatorRequest request
        = request_for(folder, "echo 7; read x; sleep 0.1; echo right || exit 1; [ \"$x\" = 49 ] && exit 42; exit 43");
    job_helpers::ChildRun program;
    program.words = {"/bin/sh", "-c", "read n; echo $((n * n))"};
    job_helpers::InteractiveEnd end;
    std::string why;
    ASSERT_TRUE(job_helpers::run_interactive(program, request, end, why)) << why;
    EXPECT_EQ(end.runner_status, 0);
    EXPECT_EQ(end.validator.kind, Kind::Accepted) << end.validator.why;
}

TEST(InteractiveRun, AValidatorThatNeverEndsIsEndedAtItsTime)
{
    Folder folder;
    job_helpers::ValidatorRequest request = request_for(folder, "exec sleep 30");
    request.limits.wall_ms = 300;
    job_helpers::ChildRun program;
    program.words = {"/bin/sh", "-c", "read x"};
    job_helpers::InteractiveEnd end;
    std::string why;
    ASSERT_TRUE(job_helpers::run_interactive(program, request, end, why)) << why;
    EXPECT_EQ(end.validator.kind, Kind::Failed);
    EXPECT_EQ(end.validator.why, "ran past its 0.3 s");
    // The program read the end of its input once the validator was gone.
    EXPECT_EQ(end.runner_status, 1);
}
