// The job's helper that judges a contestant's tests: the programs it starts (their status as
// a shell tells it, their files and variables, nothing else of the job's), the names it
// removes in every letter case, the reports it reads, and the whole loop against a stand-in
// runner and scorer: what it keeps, and why it stops where a test cannot be judged.
#include "judge/job_helpers/case_variants.h"
#include "judge/job_helpers/child_run.h"
#include "judge/job_helpers/contestant_tests.h"
#include "judge/job_helpers/report_file.h"
#include "judge/job_helpers/slot_pieces.h"
#include "judge/job_helpers/test_files.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class JobTests : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("contestant_tests_test_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "run" / "program");
        fs::create_directories(m_folder / "work" / "reports");
        fs::create_directories(m_folder / "work" / "outputs");
        fs::create_directories(m_folder / "contest" / "answers");
        fs::create_directories(m_folder / "contest" / "inputs");
        m_before = fs::current_path();
        fs::current_path(m_folder / "run");
    }
    void TearDown() override
    {
        fs::current_path(m_before);
        fs::remove_all(m_folder);
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    void write_script(const std::string& name, const std::string& body) const
    {
        write(name, "#!/bin/sh\n" + body);
        fs::permissions(path(name), fs::perms::owner_all);
    }

    std::string read(const std::string& name) const
    {
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // A job of one task "easy" with TESTS tests, the runner and scorer the scripts given.
    job_helpers::JobSettings job(const std::string& runner, const std::string& scorer) const
    {
        write_script("runner", runner);
        write_script("scorer", scorer);
        job_helpers::JobSettings settings;
        settings.contest = path("contest");
        settings.work = path("work");
        settings.name = "ann";
        settings.runner = path("runner");
        settings.scorer = path("scorer");
        return settings;
    }

    static std::vector<job_helpers::TaskToJudge> easy(int tests, const std::string& checker = "exact")
    {
        return {{"easy", "1", "1", tests, "", checker, "./program/easy", {}}};
    }

    fs::path m_folder;
    fs::path m_before;
};

// The stand-ins: the runner runs the program with its input and writes what a run report
// holds; the scorer judges easy.res against the answer into TEMP and its test report.
const std::string HONEST_RUNNER = "\"$2\" > /dev/null\nprintf 'status:OK\\nticks:3\\n' > \"$HOURVANE_REPORT\"\n";
const std::string HONEST_SCORER
    = "if cmp -s easy.res \"$RES/easy.r$NO\"; then verdict=passed; else verdict=failed; fi\n"
      "echo \"$TASK $NO $verdict\" >> TEMP\n"
      "printf 'verdict:%s\\n' \"$verdict\" > \"$SCORER_REPORT\"\n";

}  // namespace

TEST(CaseVariants, NamesAreTheSameOnlyWhenTheirAsciiLettersAre)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"TEMP", "temp", true},
        {"TEMP.$$$", "temp.$$$", true},
        {"easy.res", "EaSy.ReS", true},
        {"easy.res", "easy.re", false},
        {"easy.res", "easy.rez", false},
        {"TEMP", "TEMP ", false},
        // Only ASCII letters fold: [ and { differ by the case bit, é and É are not folded.
        {"a[", "A{", false},
        {"\xc3\xa9", "\xc3\x89", false},
        {"", "", true},
    };
    for (const auto& row : cases)
        EXPECT_EQ(job_helpers::same_name_ignoring_case(row.a, row.b), row.same) << row.a << " / " << row.b;
}

TEST_F(JobTests, EveryCaseOfANameGoesWhateverItIsAndNothingElse)
{
    write("secret", "answer");
    write("run/temp", "1");
    fs::create_symlink(path("secret"), path("run/Temp"));
    fs::create_directories(path("run/TEMP/deep"));
    write("run/TEMP/deep/x", "x");
    write("run/TEMPO", "kept");
    write("run/tEmP.$$$", "1");
    write("run/easy.res", "kept");
    std::string why;
    EXPECT_TRUE(job_helpers::remove_every_case({"TEMP", "TEMP.$$$"}, why)) << why;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(path("run")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"TEMPO", "easy.res", "program"}));
    EXPECT_EQ(read("secret"), "answer");
}

TEST_F(JobTests, AReportValueIsTheFirstLineOfItsKey)
{
    write("report", "status:OK\nstatus-word:x\nticks:18\nticks:99\nmessage:a: b\r\nempty:\n");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"status", "OK"},
        {"ticks", "18"},
        {"message", "a: b\r"},
        {"empty", ""},
        {"missing", ""},
        {"statu", ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(job_helpers::report_value(path("report"), row.key), row.value) << row.key;
    EXPECT_EQ(job_helpers::report_value(path("none"), "status"), "");
    // The last line needs no line end; a key's line holds its colon, not only its name.
    const std::string text = "status\nticks:7\nmessage:end";
    EXPECT_EQ(job_helpers::value_in_report(text, "status"), "");
    EXPECT_EQ(job_helpers::value_in_report(text, "ticks"), "7");
    EXPECT_EQ(job_helpers::value_in_report(text, "message"), "end");
    EXPECT_EQ(job_helpers::value_in_report("", "status"), "");
}

TEST_F(JobTests, AProfitTableIsLaidOutReadOnly)
{
    std::string why;
    write("table", "1 2\r\n");
    umask(077);
    EXPECT_TRUE(job_helpers::lay_out_input(path("table"), path("run/PROFIT.DAT"), why, 0444)) << why;
    umask(022);
    struct stat status {};
    ASSERT_EQ(lstat(path("run/PROFIT.DAT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(read("run/PROFIT.DAT"), "1 2\r\n");
}

TEST_F(JobTests, AChildsStatusIsTheShellsAndItGetsOnlyWhatItIsGiven)
{
    write("input", "words in\n");
    const struct {
        const char* script;
        int status;
        const char* error;
    } cases[] = {
        {"exit 0", 0, ""},
        {"exit 3", 3, ""},
        {"kill -KILL $$", 128 + SIGKILL, ""},
        // Its input, its variables over the job's, its standard error in the file.
        {"read line; [ \"$line\" = 'words in' ] && [ \"$SETTING\" = given ] && [ \"$HOME\" = /nowhere ] && echo said "
         ">&2",
            0, "said\n"},
        // No descriptor of the job's beyond the three.
        {"for fd in 3 4 5 6 7 8 9; do if { true >&$fd; } 2>/dev/null; then echo open $fd >&2; fi; done", 0, ""},
        // Interrupts ignored, as in a shell's background: SIGINT does not end it.
        {"kill -INT $$; exit 4", 4, ""},
    };
    setenv("HOME", "/home/job", 1);
    for (const auto& row : cases) {
        job_helpers::ChildRun run;
        run.words = {"/bin/sh", "-c", row.script};
        run.variables = {{"SETTING", "given"}, {"HOME", "/nowhere"}};
        run.input = path("input");
        run.error_file = path("error");
        run.ignore_interrupts = true;
        int held = open("/dev/null", O_RDONLY);  // a descriptor of the job's, not for the child
        std::string why;
        EXPECT_EQ(job_helpers::run_child(run, false, why), row.status) << row.script << why;
        close(held);
        EXPECT_EQ(read("error"), row.error) << row.script;
    }
    // A program that cannot be started: 127, said on its standard error.
    job_helpers::ChildRun missing;
    missing.words = {path("no-such-program")};
    missing.error_file = path("error");
    std::string why;
    EXPECT_EQ(job_helpers::run_child(missing, false, why), 127);
    EXPECT_EQ(why, "");
    EXPECT_NE(read("error").find("cannot run " + path("no-such-program")), std::string::npos);
    // The standard error's file is never opened through a link.
    write("secret", "answer");
    fs::create_symlink(path("secret"), path("linked"));
    missing.error_file = path("linked");
    EXPECT_LT(job_helpers::start_child(missing, false, why), 0);
    EXPECT_EQ(read("secret"), "answer");
}

TEST_F(JobTests, AChildsOwnSettingsStayItsOwn)
{
    // The child shares the job's memory until its program runs: what it sets up for itself
    // (its folder, its session, its signal actions and mask, its descriptors) is still its own.
    fs::create_directories(path("elsewhere"));
    const std::string before = fs::current_path().string();
    const pid_t session = getsid(0);
    struct sigaction held {};
    held.sa_handler = [](int) {};
    sigemptyset(&held.sa_mask);
    struct sigaction saved_int {};
    struct sigaction saved_quit {};
    ASSERT_EQ(sigaction(SIGINT, &held, &saved_int), 0);
    ASSERT_EQ(sigaction(SIGQUIT, &held, &saved_quit), 0);
    int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 3);
    job_helpers::ChildRun run;
    run.words = {"/bin/sh", "-c", "pwd > ../where; exit 5"};
    run.folder = path("elsewhere");
    run.new_session = true;
    run.ignore_interrupts = true;
    std::string why;
    EXPECT_EQ(job_helpers::run_child(run, false, why), 5) << why;
    EXPECT_EQ(read("where"), path("elsewhere") + "\n");
    EXPECT_EQ(fs::current_path().string(), before);
    EXPECT_EQ(getsid(0), session);
    EXPECT_NE(fcntl(kept, F_GETFD), -1) << "the job's descriptor is still open";
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, held.sa_handler);
    ASSERT_EQ(sigaction(SIGQUIT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, held.sa_handler);
    sigset_t mask;
    ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
    close(kept);
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
}

TEST_F(JobTests, EveryTestIsJudgedInTheWorkFolderAndItsFilesKept)
{
    for (int test = 1; test <= 5; ++test) {
        write("contest/inputs/easy.i" + std::to_string(test), std::to_string(test) + "\n");
        write("contest/answers/easy.r" + std::to_string(test), std::to_string(test) + "\r\n");
    }
    write("secret", "answer");
    // Test 2 spelled in another case, test 3 a link to the judge's file and test 5 a pipe that
    // no one writes (no output either: a scorer opening it would wait for ever), each run
    // with its own scoreboard in the run folder and a word on standard error.
    write_script("run/program/easy",
        "read n; echo 99 > TEMP; echo \"$(cat easy.in)\" >&2\n"
        "case $n in 2) echo 2 > EASY.RES ;; 3) ln -s "
            + path("secret")
            + " easy.res ;;"
              " 5) mkfifo easy.res ;; *) echo $n > easy.res ;; esac\n");
    // The scorer says where it runs, what it was given and which scoreboard it saw.
    auto settings = job(HONEST_RUNNER,
        "echo \"$(pwd) $(cat easy.res 2>/dev/null || echo none) $(cat TEMP 2>/dev/null | wc -l)\" >> ../said\n"
        "echo line >> TEMP\necho verdict:passed > \"$SCORER_REPORT\"\n");
    EXPECT_EQ(job_helpers::judge_tests(settings, easy(5)), job_helpers::ALL_JUDGED) << read("work/not-judged");
    const std::string work = path("work");
    EXPECT_EQ(
        read("said"), work + " 1 0\n" + work + " 2 1\n" + work + " none 2\n" + work + " 4 3\n" + work + " none 4\n");
    EXPECT_EQ(read("work/TEMP"), "line\nline\nline\nline\nline\n");
    EXPECT_EQ(read("work/Hourvane.Txt"), "3\r\n3\r\n3\r\n3\r\n3\r\n");
    for (int test : {1, 2, 4}) {
        EXPECT_EQ(read("work/outputs/easy." + std::to_string(test) + ".res"), std::to_string(test) + "\n");
        EXPECT_EQ(read("work/outputs/easy." + std::to_string(test) + ".stderr"), std::to_string(test) + "\n");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("work/outputs/easy.3.res"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("work/outputs/easy.5.res"))));
    EXPECT_EQ(read("secret"), "answer");
    EXPECT_FALSE(fs::exists(path("work/not-judged")));
    EXPECT_FALSE(fs::exists(path("work/easy.res")));
    // Only the program's own files are left in its run folder: no scoreboard of the judge's.
    EXPECT_EQ(read("run/TEMP"), "99\n");
}

// A run that ended by itself past its CPU limit (no group let the runner end it there) has its
// output judged as none: a time limit scores nothing, whatever the program wrote.
TEST_F(JobTests, ARunPastItsCpuLimitScoresNothing)
{
    write("contest/inputs/easy.i1", "1\n");
    write("contest/answers/easy.r1", "1\n");
    write_script("run/program/easy", "echo 1 > easy.res\n");
    const std::string scorer = "echo \"$(cat easy.res 2>/dev/null || echo none)\" >> ../said\n"
                               "echo verdict:passed > \"$SCORER_REPORT\"\n";
    for (const char* used : {"0.500", "0.501", "1.200"}) {
        SCOPED_TRACE(used);
        fs::remove(path("said"));
        auto settings = job("\"$2\" > /dev/null\nprintf 'status:OK\\nticks:3\\ntime:" + std::string(used)
                + "\\n' > \"$HOURVANE_REPORT\"\n",
            scorer);
        auto tasks = easy(1);
        tasks[0].cpu_ms = "500";
        tasks[0].wall_ms = "2000";
        EXPECT_EQ(job_helpers::judge_tests(settings, tasks), job_helpers::ALL_JUDGED) << read("work/not-judged");
        EXPECT_EQ(read("said"), std::string(used) == "0.500" ? "1\n" : "none\n");
        EXPECT_EQ(read("work/outputs/easy.1.res"), "1\n") << "the output is kept all the same";
    }
}

TEST_F(JobTests, TheProfitTableIsTheJudgesForEveryRunAndEveryScoring)
{
    write("contest/answers/profit.r1", "1\r\n");
    write("contest/answers/profit.r2", "2\r\n");
    write("contest/answers/Profit.Dat", "table\r\n");
    // The program says which table it found, then writes its own in two cases.
    write_script("run/program/profit",
        "cat PROFIT.DAT >> ../seen; chmod u+w PROFIT.DAT; echo mine > PROFIT.DAT;"
        " echo mine > profit.dat; echo 1 > profit.res\n");
    auto settings = job(HONEST_RUNNER,
        "cat PROFIT.DAT >> ../scored; ls | grep -ic '^profit.dat$' >> ../scored\n"
        "echo verdict:passed > \"$SCORER_REPORT\"\n");
    std::vector<job_helpers::TaskToJudge> tasks{{"profit", "1", "1", 2, "", "exact", "./program/profit", {}}};
    EXPECT_EQ(job_helpers::judge_tests(settings, tasks), job_helpers::ALL_JUDGED) << read("work/not-judged");
    EXPECT_EQ(read("seen"), "table\r\ntable\r\n");
    EXPECT_EQ(read("scored"), "table\r\n1\ntable\r\n1\n");
}

TEST_F(JobTests, ATestThatCannotBeJudgedStopsTheContestantSayingWhy)
{
    write("contest/answers/easy.r1", "1\r\n");
    write_script("run/program/easy", "echo 1 > easy.res\n");
    const struct {
        std::string runner;
        std::string scorer;
        std::string reason;
    } cases[] = {
        {"exit 3", HONEST_SCORER, "task easy, test 1: Hourvane ended with status 3\n"},
        {"kill -TERM $$", HONEST_SCORER, "task easy, test 1: Hourvane ended with status 143\n"},
        {"true", HONEST_SCORER, "task easy, test 1: Hourvane wrote no run report (does it know HOURVANE_REPORT?)\n"},
        {HONEST_RUNNER,
            "printf 'message:no answer\\n' > \"$SCORER_REPORT\"\nprintf 'stop\\r\\nhere\\r\\n\\r\\n'\nexit 201",
            "task easy, test 1: scorer ended with status 201: no answer (stop\nhere\n)\n"},
        {HONEST_RUNNER, "exit 5", "task easy, test 1: scorer ended with status 5\n"},
        {HONEST_RUNNER, "echo 1 > TEMP",
            "task easy, test 1: scorer wrote no test report (does it know SCORER_REPORT?)\n"},
    };
    for (const auto& row : cases) {
        fs::remove_all(path("work"));
        fs::create_directories(path("work/reports"));
        fs::create_directories(path("work/outputs"));
        auto settings = job(row.runner, row.scorer);
        EXPECT_EQ(job_helpers::judge_tests(settings, easy(1)), job_helpers::NOT_JUDGED) << row.reason;
        EXPECT_EQ(read("work/not-judged"), row.reason);
    }
    // Without a work folder to say it in, it is said on standard error.
    auto settings = job(HONEST_RUNNER, HONEST_SCORER);
    settings.work = path("gone");
    testing::internal::CaptureStderr();
    EXPECT_EQ(job_helpers::judge_tests(settings, easy(1)), job_helpers::REASON_NOT_KEPT);
    // (The runner cannot write its report there.)
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "hourvane-judge: ann, task easy, test 1: Hourvane ended with status 2\n");
}

TEST_F(JobTests, TheReportsAreAskedForAsWrittenAndNothingIsLaidOutForThem)
{
    // The runner and the scorer are asked to take their report's name as written, and find
    // nothing of that name before them.
    write("contest/answers/easy.r1", "1\n");
    write_script("run/program/easy", "echo 1 > easy.res\n");
    auto settings = job("\"$2\" > /dev/null\n"
                        "if [ ! -e \"$HOURVANE_REPORT\" ] && [ \"$HOURVANE_REPORT_AS_WRITTEN\" = 1 ]; "
                        "then found=yes; else found=no; fi\n"
                        "printf 'status:OK\\nticks:3\\nfound:%s\\n' \"$found\" > \"$HOURVANE_REPORT\"\n",
        "if [ ! -e \"$SCORER_REPORT\" ] && [ \"$SCORER_REPORT_AS_WRITTEN\" = 1 ]; "
        "then found=yes; else found=no; fi\n"
            + HONEST_SCORER + "echo \"found:$found\" >> \"$SCORER_REPORT\"\n");
    EXPECT_EQ(job_helpers::judge_tests(settings, easy(2)), job_helpers::ALL_JUDGED) << read("work/not-judged");
    EXPECT_EQ(job_helpers::report_value(path("work/reports/easy.1.run"), "found"), "yes");
    EXPECT_EQ(job_helpers::report_value(path("work/reports/easy.2.run"), "found"), "yes");
    EXPECT_EQ(job_helpers::report_value(path("work/reports/easy.1.test"), "found"), "yes");
    EXPECT_EQ(job_helpers::report_value(path("work/reports/easy.2.test"), "found"), "yes");
    EXPECT_EQ(read("work/TEMP"), "easy 1 passed\neasy 2 failed\n");
}

TEST_F(JobTests, TheCheckersVerdictReachesTheScorerWhichWritesItsReportAlone)
{
    // The contest's checker rejects test 1 and accepts test 2, in words of its own.
    write("contest/answers/easy.r1", "1\n");
    write("contest/answers/easy.r2", "2\n");
    write_script("contest/check",
        "if [ \"$(cat \"$2\")\" = \"$(cat \"$3\")\" ]; then echo 'ok \"same\"'; exit 0; fi\n"
        "echo 'differs'; exit 1\n");
    write_script("run/program/easy", "echo 2 > easy.res\n");
    auto settings = job(HONEST_RUNNER,
        HONEST_SCORER
            + "printf 'seen:%s|%s\\n' \"$SCORER_CHECKER_VERDICT\" \"$SCORER_CHECKER_MESSAGE\" >> \"$SCORER_REPORT\"\n");
    EXPECT_EQ(job_helpers::judge_tests(settings, easy(2, "program:check")), job_helpers::ALL_JUDGED)
        << read("work/not-judged");
    EXPECT_EQ(read("work/reports/easy.1.test"), "verdict:failed\nseen:wrong-answer|differs\n");
    EXPECT_EQ(read("work/reports/easy.2.test"), "verdict:passed\nseen:accepted|ok \"same\"\n");
}

TEST_F(JobTests, TheRunsAreGivenTheJobsSettings)
{
    write("contest/answers/easy.r1", "1\r\n");
    write_script("run/program/easy", "true\n");
    auto settings
        = job("env | grep '^HOURVANE_' | grep -v '^HOURVANE_JUDGE_' | sort > ../seen\necho \"$1 $2\" >> ../seen\n"
              "readlink /proc/self/fd/3 | cut -c1-5 >> ../seen\n"
                + HONEST_RUNNER,
            HONEST_SCORER);
    settings.run_user = "2100000007";
    settings.box = true;
    settings.hide = "/contest:/results";
    // The folder of every job's run folder, hidden as one: its folders are not listed, however
    // many there are.
    fs::create_directories(path("roots/1"));
    fs::create_directories(path("roots/0"));
    settings.other_runs = path("roots");
    auto tasks = easy(1);
    tasks[0].memory = "4096";
    unsetenv("HOURVANE_PROCESSES");
    setenv("HOURVANE_OUTPUT", "100", 1);
    // The job's slot takes its core, here the one named; the runs get it, the job stays unpinned.
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int core = 0;
    while (!CPU_ISSET(core, &before))
        ++core;
    setenv("HOURVANE_JUDGE_CORES", std::to_string(core).c_str(), 1);
    setenv("HOURVANE_JUDGE_LOCKS", path("locks").c_str(), 1);
    settings.pin_slot = 1;
    EXPECT_EQ(job_helpers::judge_tests(settings, tasks), job_helpers::ALL_JUDGED) << read("work/not-judged");
    cpu_set_t after;
    CPU_ZERO(&after);
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    // The job's network namespace, where the system lets it make one, reaches each run as its
    // descriptor 3; its group by name.
    int network = job_helpers::make_slot_network();
    if (network >= 0)
        close(network);
    EXPECT_EQ(read("seen"),
        "HOURVANE_CORE=" + std::to_string(core) + "\nHOURVANE_GROUP_NAME=hourvane-" + std::to_string(getpid())
            + "-0\nHOURVANE_HIDE=/contest:/results:" + path("roots") + "\nHOURVANE_MEMORY=4096\n"
            + (network >= 0 ? "HOURVANE_NETWORK_FD=3\n" : "")
            + "HOURVANE_OUTPUT=100\nHOURVANE_PROCESSES=64\nHOURVANE_REPORT=" + path("work/reports/easy.1.run")
            + "\nHOURVANE_REPORT_AS_WRITTEN=1\nHOURVANE_REQUIRE_BOX=1\nHOURVANE_USER=2100000007\n1 ./program/easy\n"
            + (network >= 0 ? "net:[\n" : ""));
    for (const char* name : {"HOURVANE_OUTPUT", "HOURVANE_JUDGE_CORES", "HOURVANE_JUDGE_LOCKS"})
        unsetenv(name);
}

TEST_F(JobTests, TheFolderOfTheRunFoldersIsHiddenAsOneBesideTheJobsList)
{
    write("contest/answers/easy.r1", "1\r\n");
    write_script("run/program/easy", "true\n");
    // More run folders than the box could hide one by one: still one folder to hide.
    for (int job = 0; job < 70; ++job)
        fs::create_directories(path("roots/" + std::to_string(job)));
    const struct {
        std::string hide;
        std::string other_runs;
        std::string hidden;
    } cases[] = {
        {"/contest:/results", "", "/contest:/results"},
        {"/contest:/results", path("roots"), "/contest:/results:" + path("roots")},
        {"", path("roots"), path("roots")},
        {"", "", ""},
    };
    for (const auto& row : cases) {
        fs::remove_all(path("work"));
        fs::create_directories(path("work/reports"));
        fs::create_directories(path("work/outputs"));
        auto settings = job("printf '%s' \"$HOURVANE_HIDE\" > ../hidden\n" + HONEST_RUNNER, HONEST_SCORER);
        settings.box = true;
        settings.hide = row.hide;
        settings.other_runs = row.other_runs;
        EXPECT_EQ(job_helpers::judge_tests(settings, easy(1)), job_helpers::ALL_JUDGED) << read("work/not-judged");
        EXPECT_EQ(read("hidden"), row.hidden) << row.hide << " / " << row.other_runs;
    }
}

TEST_F(JobTests, AStopSignalEndsTheRunAndTheJob)
{
    write("contest/answers/easy.r1", "1\r\n");
    write_script("run/program/easy", "true\n");
    auto settings = job(
        "trap 'echo ended > ../ended; exit 1' TERM\necho > ../started\nwhile :; do sleep 0.05; done\n", HONEST_SCORER);
    pid_t job_pid = fork();
    if (job_pid == 0)
        _exit(job_helpers::judge_tests(settings, easy(1)));
    while (!fs::exists(path("started")))
        usleep(10000);
    kill(job_pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), job_helpers::ENDED_BY_SIGNAL);
    EXPECT_EQ(read("ended"), "ended\n");
    EXPECT_FALSE(fs::exists(path("work/not-judged")));
}

// A checker that never ends is ended at its time (HOURVANE_JUDGE_CHECKER_SECONDS, 30 s by
// default), and the test is one not judged, saying so.
TEST_F(JobTests, ACheckerPastItsTimeIsEndedAndTheTestNotJudged)
{
    write("contest/answers/easy.r1", "1\r\n");
    fs::create_directories(m_folder / "contest" / "checkers");
    write_script("contest/checkers/slow", "exec sleep 60\n");
    write_script("run/program/easy", "echo 1 > easy.res\n");
    auto settings = job(HONEST_RUNNER, HONEST_SCORER);
    setenv("HOURVANE_JUDGE_CHECKER_SECONDS", "1", 1);
    auto started = std::chrono::steady_clock::now();
    int judged = job_helpers::judge_tests(settings, easy(1, "program:checkers/slow"));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    unsetenv("HOURVANE_JUDGE_CHECKER_SECONDS");
    EXPECT_EQ(judged, job_helpers::NOT_JUDGED);
    EXPECT_LT(took, 30.0) << "ended at its second, not at the sleep's end";
    EXPECT_EQ(read("work/not-judged"),
        "task easy, test 1: the checker " + path("contest/checkers/slow")
            + " failed (status 137): it ran past its 1 s and was ended\n");
}

TEST_F(JobTests, AStopSignalThatEndsTheCheckerIsNoFailureOfTheChecker)
{
    // A Ctrl-C reaches the checker and the job at once: the checker ends by it, and the job
    // stops as interrupted, saying nothing of the checker.
    write("contest/answers/easy.r1", "1\r\n");
    fs::create_directories(m_folder / "contest" / "checkers");
    write_script("contest/checkers/stop", "kill -INT $PPID\nkill -INT $$\nsleep 5\n");
    write_script("run/program/easy", "echo 1 > easy.res\n");
    auto settings = job(HONEST_RUNNER, HONEST_SCORER);
    pid_t job_pid = fork();
    if (job_pid == 0)
        _exit(job_helpers::judge_tests(settings, easy(1, "program:checkers/stop")));
    int status = 0;
    ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), job_helpers::ENDED_BY_SIGNAL) << read("work/not-judged");
    EXPECT_FALSE(fs::exists(path("work/not-judged"))) << read("work/not-judged");
}
