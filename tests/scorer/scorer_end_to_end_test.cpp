// End-to-end tests of the scorer: the built program judging one test in a fresh directory,
// checked by exit status, standard output and the exact bytes of TEMP.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDirectory;
using Environment = std::map<std::string, std::string>;

const char NEW_BOARD[] = "TEMP.$$$";

std::string three_digits(int code)
{
    char text[4];
    std::snprintf(text, sizeof text, "%03d", code & 0xFF);
    return text;
}

class ScorerTest : public testing::Test {
protected:
    // Task "cost" (third letter "s": slot 2), test 1, mark 3, answers in "ans".
    Environment base_environment() const { return {{"TASK", "cost"}, {"NO", "1"}, {"MARK", "3"}, {"RES", "ans"}}; }

    RunResult score(const Environment& environment)
    {
        return testing_support::run_program(SCORER_PATH, {}, environment, m_directory.path());
    }

    // The bytes of TEMP; nullopt when there is none, "(directory)" for a directory.
    std::optional<std::string> board() const
    {
        struct stat status;
        if (lstat(m_directory.at("TEMP").c_str(), &status) != 0)
            return std::nullopt;
        if (S_ISDIR(status.st_mode))
            return "(directory)";
        return m_directory.read("TEMP");
    }

    // A normal end: status 0, nothing on standard output, TEMP as expected, nothing left over.
    void expect_saved(const RunResult& result, const std::string& expected, const std::string& what = "")
    {
        EXPECT_EQ(result.exit_status, 0) << what << result.output;
        EXPECT_EQ(result.output, "") << what;
        EXPECT_EQ(board(), expected) << what;
        EXPECT_FALSE(m_directory.exists(NEW_BOARD)) << what;
    }

    // A run-time stop: its code as status, the one message line, TEMP as it was before, and
    // when words are given, the line "scorer: words" on standard error.
    void expect_stop(const RunResult& result, int code, const std::optional<std::string>& before,
        const std::string& what = "", const std::string& words = "")
    {
        EXPECT_EQ(result.exit_status, code) << what << result.output;
        std::regex line("Runtime error " + three_digits(code) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
        EXPECT_TRUE(std::regex_match(result.output, line)) << what << ": " << result.output;
        if (!words.empty()) {
            EXPECT_EQ(result.error, "scorer: " + words + "\n") << what;
        }
        EXPECT_EQ(board(), before) << what;
        EXPECT_FALSE(m_directory.exists(NEW_BOARD)) << what;
    }

    void reset()
    {
        for (const std::string& name : m_directory.list())
            std::system(("rm -rf '" + m_directory.at(name) + "'").c_str());
    }

    // A case of a table starts in an empty directory with TEMP as given (none when nullopt);
    // its environment is the base one with the case's changes.
    Environment start_case(const std::optional<std::string>& before, const Environment& changes)
    {
        reset();
        if (before)
            m_directory.write("TEMP", *before);
        Environment environment = base_environment();
        for (const auto& [name, value] : changes)
            environment[name] = value;
        return environment;
    }

    TempDirectory m_directory;
};

// --- the scoreboard file and the frame of the run ------------------------------------------------

// How the scoreboard is loaded, judged and saved: the case table tests/dos/scorer_cases.py, run
// against this build and the DOS build alike (dos_case_tables_on_linux).

struct SeparatorCase {
    std::optional<std::string> number;  // NO; unset when nullopt
    std::string answer_suffix;          // what follows ".r" in the answer's name
    std::string line_after;             // result line 2 after "x" and a pass with mark 3
};

TEST_F(ScorerTest, TestSeparatorsAndAnswerNames)
{
    const SeparatorCase cases[] = {
        {"1", "1", "3"},
        {"2", "2", "x+3"},
        {"10", "10", "x+3"},
        {"11", "11", "x +3"},
        {"12", "12", "x+3"},
        {"20", "20", "x+3"},
        {"21", "21", "x +3"},
        {"31", "31", "x +3"},
        {"0", "0", "x+3"},
        {"-1", "-1", "x+3"},
        {"-11", "-11", "x+3"},
        {"32767", "32767", "x+3"},
        {"-32768", "-32768", "x+3"},
        // Not a number: test 0; the text itself stands in the answer's name.
        {std::nullopt, "", "x+3"},
        {"abc", "abc", "x+3"},
        {"2 ", "2 ", "x+3"},
        // Leading blanks are skipped by the conversion but kept in the name.
        {"  11", "  11", "x +3"},
        {"$B", "$B", "x +3"},
    };
    for (const SeparatorCase& test : cases) {
        reset();
        m_directory.write("TEMP", "0 0 0\r\n\r\nx\r\n\r\n");
        Environment environment = base_environment();
        environment.erase("NO");
        if (test.number)
            environment["NO"] = *test.number;
        m_directory.write("cost.res", "same");
        m_directory.write("ans/cost.r" + test.answer_suffix, "same");
        expect_saved(score(environment), "0 3 0\r\n\r\n" + test.line_after + "\r\n\r\n",
            "NO=" + test.number.value_or("(unset)"));
    }
}

TEST_F(ScorerTest, MissingOutputScoresZeroWithoutTheAnswer)
{
    const std::pair<std::string, std::string> cases[] = {{"5", "x+0"}, {"11", "x +0"}, {"1", "0"}};
    for (const auto& [number, line] : cases) {
        reset();
        m_directory.write("TEMP", "0 7 0\r\n\r\nx\r\n\r\n");
        Environment environment = base_environment();
        environment["NO"] = number;
        // No answer file either: it is not opened when the output is missing.
        expect_saved(score(environment), "0 7 0\r\n\r\n" + line + "\r\n\r\n", "NO=" + number);
    }
    // A directory in place of the output file is a missing output.
    reset();
    m_directory.write("cost.res/inside", "x");
    m_directory.write("ans/cost.r1", "x");
    expect_saved(score(base_environment()), "0 0 0\r\n\r\n0\r\n\r\n");
}

TEST_F(ScorerTest, FullResultLineStillCountsPoints)
{
    std::string full(255, 'm');
    m_directory.write("TEMP", "0 4 0\r\n\r\n" + full + "\r\n\r\n");
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r11", "a");
    Environment environment = base_environment();
    environment["NO"] = "11";
    expect_saved(score(environment), "0 7 0\r\n\r\n" + full + "\r\n\r\n");
}

TEST_F(ScorerTest, EnvironmentNamesAreUpperCase)
{
    // "No" is not "NO": the test number reads as 0 and the answer's name ends in ".r".
    m_directory.write("TEMP", "0 0 0\r\n\r\nx\r\n\r\n");
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r", "a");
    RunResult result = testing_support::run_program_raw_environment(
        SCORER_PATH, {}, {"TASK=cost", "No=1", "mark=9", "MARK=2", "RES=ans", "res=elsewhere"}, m_directory.path());
    expect_saved(result, "0 2 0\r\n\r\nx+2\r\n\r\n");
}

// --- stops before the save --------------------------------------------------------------------

struct StopCase {
    const char* what;
    std::optional<std::string> before;
    Environment changes;
    int code;
    std::string words;  // the line on standard error, after "scorer: "
};

TEST_F(ScorerTest, StopsLeaveTempUnchanged)
{
    const std::string board_before = "1 2 3\r\na\r\nb\r\nc\r\n";
    const StopCase cases[] = {
        {"total 256", "256 0 0\r\n\r\n\r\n\r\n", {}, 201, "TEMP is not a scoreboard: a total outside 0..255 on line 1"},
        {"total -1", "0 -1 0\r\n\r\n\r\n\r\n", {}, 201, "TEMP is not a scoreboard: a total outside 0..255 on line 1"},
        {"a total that is no number", "1 x 3\r\n", {}, 106, "TEMP is not a scoreboard: bad number on line 1 (106)"},
        {"a total partly a number", "1 2 3x\r\n", {}, 106, "TEMP is not a scoreboard: bad number on line 1 (106)"},
        {"bad total after CR, lone LF, CR LF", "1\r\n2\n\r\n x\r\n", {}, 106,
            "TEMP is not a scoreboard: bad number on line 4 (106)"},
        {"NO above 32767", board_before, {{"NO", "40000"}}, 201, "NO is outside -32768..32767: 40000"},
        {"NO below -32768", board_before, {{"NO", "-32769"}}, 201, "NO is outside -32768..32767: -32769"},
        {"TASK in capitals", board_before, {{"TASK", "COST"}}, 201,
            "TASK COST chooses no line of TEMP: its third letter is not o, s or g"},
        {"TASK too short", board_before, {{"TASK", "co"}}, 201,
            "TASK co chooses no line of TEMP: its third letter is not o, s or g"},
        {"TASK unset", board_before, {{"TASK", ""}}, 201, "TASK is not set"},
        {"TASK unset, no TEMP", std::nullopt, {{"TASK", ""}}, 201, "TASK is not set"},
        // TASK is checked where it is read, before NO and MARK are.
        {"TASK in capitals, NO above 32767", board_before, {{"TASK", "COST"}, {"NO", "40000"}}, 201,
            "TASK COST chooses no line of TEMP: its third letter is not o, s or g"},
        {"TASK unset, mark with CR", board_before, {{"TASK", ""}, {"MARK", "\r2"}}, 201, "TASK is not set"},
        {"mark 32768", board_before, {{"NO", "2"}, {"MARK", "32768"}}, 201, "MARK is outside -32768..32767: 32768"},
        {"mark 32767 on 2", board_before, {{"NO", "2"}, {"MARK", "32767"}}, 215, "MARK 32767 overflows the total 2"},
        {"mark 32767 on 0", "0 0 0\r\n", {{"NO", "2"}, {"MARK", "32767"}}, 201,
            "MARK 32767 takes the total 0 to 32767, outside 0..255"},
        {"mark 6 on 250", "0 250 0\r\n", {{"NO", "2"}, {"MARK", "6"}}, 201,
            "MARK 6 takes the total 250 to 256, outside 0..255"},
        {"mark -2 on 1", "0 1 0\r\n", {{"NO", "2"}, {"MARK", "-2"}}, 201,
            "MARK -2 takes the total 1 to -1, outside 0..255"},
        // A mark that would tear the scoreboard, on a pass as on a fail.
        {"mark with CR LF", board_before, {{"NO", "2"}, {"MARK", "2\r\n"}}, 201,
            "MARK holds a line end or byte 26, which TEMP cannot hold"},
        {"mark with CR", board_before, {{"NO", "2"}, {"MARK", "\r2"}}, 201,
            "MARK holds a line end or byte 26, which TEMP cannot hold"},
        {"mark with LF", board_before, {{"MARK", "2\n"}}, 201,
            "MARK holds a line end or byte 26, which TEMP cannot hold"},
        {"mark with 26", board_before, {{"NO", "3"}, {"MARK", "2\x1a"}}, 201,
            "MARK holds a line end or byte 26, which TEMP cannot hold"},
    };
    for (const StopCase& test : cases) {
        Environment environment = start_case(test.before, test.changes);
        if (environment["TASK"].empty())
            environment.erase("TASK");
        std::string task = environment.count("TASK") ? environment["TASK"] : "";
        m_directory.write(task + ".res", "ok");
        m_directory.write("ans/" + task + ".r" + environment["NO"], "ok");
        expect_stop(score(environment), test.code, test.before, test.what, test.words);
    }
}

TEST_F(ScorerTest, StopLocationIsStableAndNamesTheCheck)
{
    m_directory.write("TEMP", "0 0 0\r\n");
    Environment no_slot = base_environment();
    no_slot["TASK"] = "XYZ";
    RunResult first = score(no_slot);
    RunResult second = score(no_slot);
    expect_stop(first, 201, "0 0 0\r\n");
    EXPECT_EQ(first.output, second.output);

    Environment bad_number = base_environment();
    bad_number["NO"] = "99999";
    RunResult other = score(bad_number);
    expect_stop(other, 201, "0 0 0\r\n");
    EXPECT_NE(other.output, first.output) << "two different checks report the same place";
}

// --- the exact-match checker -----------------------------------------------------------------------

struct MatchCase {
    const char* what;
    std::string output;
    std::string answer;
    bool passes;
};

std::string pattern(size_t length, int seed)
{
    std::string bytes;
    for (size_t index = 0; index < length; ++index)
        bytes.push_back(static_cast<char>(' ' + (index * 7 + static_cast<size_t>(seed)) % 90));
    return bytes;
}

TEST_F(ScorerTest, ExactMatch)
{
    const std::string big = pattern(1000, 1);
    std::string big_changed = big;
    big_changed[300] = '\x01';
    std::string big_last = big;
    big_last.back() = '\x02';
    const std::string z = std::string(1, '\x1a');
    // Past the platform's read-ahead of 128 KiB, which the comparison views 65535 bytes at a time.
    const std::string huge = pattern(300000, 2);
    auto huge_changed = [&](size_t at) {
        std::string bytes = huge;
        bytes[at] = '\x01';
        return bytes;
    };
    const MatchCase cases[] = {
        {"two empty files", "", "", true},
        {"identical", "1 2\r\n3\r\n", "1 2\r\n3\r\n", true},
        {"lacks the final line end", "abc", "abc\r\n", false},
        {"one line end more", "abc\r\n\r\n", "abc\r\n", false},
        {"CR LF against LF", "a\r\nb\r\n", "a\nb\n", false},
        {"trailing blank", "abc \r\n", "abc\r\n", false},
        {"letter case", "ABC", "abc", false},
        {"mark in the output", "abc" + z + "more", "abc", true},
        {"mark in the answer", "abc", "abc" + z + "more", true},
        {"marks in both, different tails", "ab" + z + "x", "ab" + z + "y", true},
        {"first byte 26 against empty", z, "", true},
        {"26 26 against empty", z + z, "", true},
        {"26 x against empty", z + "x", "", false},
        {"empty against 26 x", "", z + "x", false},
        {"output a proper beginning", "ab", "abc", false},
        {"answer a proper beginning", "abc", "ab", false},
        {"many buffers, equal", big, big, true},
        {"many buffers, one byte differs", big_changed, big, false},
        {"many buffers, last byte differs", big, big_last, false},
        {"many buffers, one byte more", big + "!", big, false},
        {"many buffers, one byte less", big, big + "!", false},
        {"mark at a buffer's end", big.substr(0, 127) + z + "a", big.substr(0, 127) + z + "b", true},
        {"mark after a buffer", big.substr(0, 128) + z + "a", big.substr(0, 128), true},
        {"different lengths, mark deep in", big.substr(0, 500) + z + big, big.substr(0, 500), true},
        {"mark, then the difference", big.substr(0, 200) + z, big.substr(0, 201), false},
        {"read ahead, equal", huge, huge, true},
        {"read ahead, differs at a view's last byte", huge_changed(65534), huge, false},
        {"read ahead, differs past a view", huge_changed(65535), huge, false},
        {"read ahead, differs at its last byte", huge_changed(131071), huge, false},
        {"read ahead, differs past it", huge_changed(131072), huge, false},
        {"read ahead, one byte more", huge + "!", huge, false},
        {"read ahead, mark at a view's last byte", huge.substr(0, 65534) + z + "a", huge.substr(0, 65534) + z + "b",
            true},
        {"read ahead, mark past it", huge.substr(0, 131072) + z + "a", huge.substr(0, 131072), true},
        {"read ahead, mark, then the difference", huge.substr(0, 131071) + z, huge.substr(0, 131072), false},
    };
    for (const MatchCase& test : cases) {
        reset();
        m_directory.write("TEMP", "0 0 0\r\n\r\nx\r\n\r\n");
        m_directory.write("cost.res", test.output);
        m_directory.write("ans/cost.r2", test.answer);
        Environment environment = base_environment();
        environment["NO"] = "2";
        expect_saved(
            score(environment), test.passes ? "0 3 0\r\n\r\nx+3\r\n\r\n" : "0 0 0\r\n\r\nx+0\r\n\r\n", test.what);
    }
}

TEST_F(ScorerTest, MarksOfAPass)
{
    struct MarkCase {
        std::string mark;
        bool passes;
        int total;         // after 5
        std::string line;  // result line 2 after "x"
    };
    const MarkCase cases[] = {
        {"3", true, 8, "x+3"},
        {"", true, 5, "x+"},
        {"abc", true, 5, "x+abc"},
        {"5 ", true, 5, "x+5 "},
        {" 5", true, 10, "x+ 5"},
        {"-2", true, 3, "x+-2"},
        {"$A", true, 15, "x+$A"},
        {"-5", true, 0, "x+-5"},
        // A fail appends 0 whatever the mark, even one that would stop a pass.
        {"32768", false, 5, "x+0"},
    };
    for (const MarkCase& test : cases) {
        reset();
        m_directory.write("TEMP", "0 5 0\r\n\r\nx\r\n\r\n");
        m_directory.write("cost.res", test.passes ? "same" : "one");
        m_directory.write("ans/cost.r2", test.passes ? "same" : "two");
        Environment environment = base_environment();
        environment["NO"] = "2";
        environment["MARK"] = test.mark;
        expect_saved(score(environment), "0 " + std::to_string(test.total) + " 0\r\n\r\n" + test.line + "\r\n\r\n",
            "MARK=" + test.mark);
    }
}

// --- file failures: the scoreboard, the answer, reads, the save -------------------------------------

TEST_F(ScorerTest, UnusableTempStops)
{
    // A directory named TEMP cannot be opened as a file.
    m_directory.write("TEMP/inside", "x");
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r1", "a");
    expect_stop(score(base_environment()), 5, "(directory)", "", "cannot open TEMP: access denied (5)");
    EXPECT_EQ(m_directory.read("TEMP/inside"), "x");

    // A TEMP that fails to read.
    reset();
    ASSERT_EQ(symlink("/proc/self/mem", m_directory.at("TEMP").c_str()), 0);
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r1", "a");
    RunResult result = score(base_environment());
    EXPECT_EQ(result.exit_status, 154) << result.output;
    EXPECT_TRUE(std::regex_match(result.output, std::regex("Runtime error 154 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")));
    EXPECT_EQ(result.error, "scorer: cannot read TEMP: data error (154)\n");
    struct stat status;
    EXPECT_EQ(lstat(m_directory.at("TEMP").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_FALSE(m_directory.exists(NEW_BOARD));
}

TEST_F(ScorerTest, ReadOnlyTempIsNotReplaced)
{
    const std::string before = "1 2 3\r\na\r\nb\r\nc\r\n";
    m_directory.write("TEMP", before);
    chmod(m_directory.at("TEMP").c_str(), 0444);
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r2", "a");
    Environment environment = base_environment();
    environment["NO"] = "2";
    expect_stop(score(environment), 5, before, "", "cannot save TEMP: access denied (5)");
    struct stat status;
    ASSERT_EQ(stat(m_directory.at("TEMP").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
}

TEST_F(ScorerTest, SaveNeverWritesThroughAPlantedLinkAndFollowsTempsOwn)
{
    const std::string before = "0 1 0\r\n\r\nx\r\n\r\n";
    const std::string after = "0 4 0\r\n\r\nx+3\r\n\r\n";
    struct Case {
        const char* what;
        const char* temp_link;       // TEMP is a link to this, when not null
        const char* board_at;        // where the board is before and after
        const char* temporary;       // the temporary file beside it
        const char* planted_target;  // the temporary file is a link to this, when not null
    };
    const Case cases[] = {
        {"a planted temporary link", nullptr, "TEMP", "TEMP.$$$", "victim"},
        {"a stale temporary file", nullptr, "TEMP", "TEMP.$$$", nullptr},
        {"TEMP a relative link", "boards/board.txt", "boards/board.txt", "boards/board.$$$", nullptr},
        {"TEMP an absolute link, a link planted beside its target", "ABSOLUTE", "boards/board", "boards/board.$$$",
            "victim"},
        {"TEMP a link to a link", "second", "boards/board", "boards/board.$$$", nullptr},
    };
    for (const Case& test : cases) {
        Environment environment = start_case(std::nullopt, {{"NO", "2"}});
        m_directory.write(test.board_at, before);
        m_directory.write("victim", "victim's bytes");
        m_directory.write("cost.res", "a");
        m_directory.write("ans/cost.r2", "a");
        if (test.temp_link != nullptr) {
            std::string target
                = test.temp_link == std::string("ABSOLUTE") ? m_directory.at(test.board_at) : test.temp_link;
            if (test.temp_link == std::string("second")) {
                ASSERT_EQ(symlink(test.board_at, m_directory.at("second").c_str()), 0);
            }
            ASSERT_EQ(symlink(target.c_str(), m_directory.at("TEMP").c_str()), 0);
        }
        std::string temporary = test.temporary;
        if (test.planted_target != nullptr) {
            ASSERT_EQ(symlink(m_directory.at(test.planted_target).c_str(), m_directory.at(temporary).c_str()), 0);
        } else {
            m_directory.write(temporary, "stale");
        }

        RunResult result = score(environment);
        EXPECT_EQ(result.exit_status, 0) << test.what << result.output << result.error;
        EXPECT_EQ(m_directory.read(test.board_at), after) << test.what;
        EXPECT_EQ(m_directory.read("victim"), "victim's bytes") << test.what;
        EXPECT_FALSE(m_directory.exists(temporary)) << test.what;
        struct stat status;
        ASSERT_EQ(lstat(m_directory.at(test.board_at).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << test.what;
        ASSERT_EQ(lstat(m_directory.at("TEMP").c_str(), &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), test.temp_link != nullptr) << test.what << ": TEMP stays what it was";
    }
}

TEST_F(ScorerTest, TemporaryNameTakenByADirectoryStops)
{
    const std::string before = "0 1 0\r\n\r\nx\r\n\r\n";
    m_directory.write("TEMP", before);
    m_directory.write("TEMP.$$$/inside", "x");
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r2", "a");
    Environment environment = base_environment();
    environment["NO"] = "2";
    RunResult result = score(environment);
    EXPECT_EQ(result.exit_status, 5) << result.output;
    EXPECT_EQ(result.error, "scorer: cannot create TEMP.$$$: access denied (5)\n");
    EXPECT_EQ(board(), before);
    EXPECT_EQ(m_directory.read("TEMP.$$$/inside"), "x");
}

TEST_F(ScorerTest, AnswerFileThatFailsToOpenStops)
{
    const std::string before = "0 1 0\r\n\r\nx\r\n\r\n";
    struct Case {
        const char* what;
        Environment changes;
        const char* make;  // the answer path that is made a directory, when not null
        int code;
        const char* words;
    };
    const Case cases[] = {
        {"missing answer", {}, nullptr, 2, "cannot open the answer file ans/cost.r2: file not found (2)"},
        {"missing answer directory", {{"RES", "nowhere"}}, nullptr, 3,
            "cannot open the answer file nowhere/cost.r2: path not found (3)"},
        {"answer is a directory", {}, "ans/cost.r2/inside", 5,
            "cannot open the answer file ans/cost.r2: access denied (5)"},
        {"answer directory is a file", {{"RES", "cost.res"}}, nullptr, 3,
            "cannot open the answer file cost.res/cost.r2: path not found (3)"},
    };
    for (const Case& test : cases) {
        Environment changes = {{"NO", "2"}};
        for (const auto& [name, value] : test.changes)
            changes[name] = value;
        Environment environment = start_case(before, changes);
        m_directory.write("cost.res", "a");
        m_directory.write("ans/other", "");
        if (test.make)
            m_directory.write(test.make, "x");
        expect_stop(score(environment), test.code, before, test.what, test.words);
    }
}

TEST_F(ScorerTest, ReadFailureWhileJudgingStops)
{
    const std::string before = "0 1 0\r\n\r\nx\r\n\r\n";
    // The failure stops the run with its own code, whatever the mark would have done. (The
    // output cannot be made to fail so: a link as output is a missing output.)
    const std::pair<const char*, const char*> cases[] = {{"ans/cost.r2", "3"}, {"ans/cost.r2", "32767"}};
    for (const auto& [failing, mark] : cases) {
        reset();
        m_directory.write("TEMP", before);
        m_directory.write("cost.res", "a");
        m_directory.write("ans/cost.r2", "a");
        unlink(m_directory.at(failing).c_str());
        ASSERT_EQ(symlink("/proc/self/mem", m_directory.at(failing).c_str()), 0);
        Environment environment = base_environment();
        environment["NO"] = "2";
        environment["MARK"] = mark;
        expect_stop(score(environment), 154, before, std::string(failing) + " with mark " + mark,
            std::string("cannot read the answer file ") + failing + ": data error (154)");
    }
}

// --- only the judge's regular files are read ----------------------------------------------------

enum class Planted { fifo, socket, link_to_device, link_to_the_answer };

// Puts something that is no regular file of its own at path.
void plant(const std::string& path, Planted kind, const std::string& answer_path)
{
    switch (kind) {
    case Planted::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
    case Planted::socket: {
        int server = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        listen(server, 1);
        close(server);
        break;
    }
    case Planted::link_to_device: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Planted::link_to_the_answer: ASSERT_EQ(symlink(answer_path.c_str(), path.c_str()), 0); break;
    }
}

TEST_F(ScorerTest, OnlyRegularFilesAreReadAndNothingWaits)
{
    const std::string before = "0 1 0\r\n(1+1)\r\nx\r\n\r\n";
    struct Case {
        const char* file;  // what is planted in place of the file
        Planted kind;
        const char* task;
        int code;  // 0: judged, the test scoring 0
    };
    const Case cases[] = {
        {"TEMP", Planted::fifo, "cost", 5},
        {"TEMP", Planted::socket, "cost", 5},
        {"TEMP", Planted::link_to_device, "cost", 5},
        {"cost.res", Planted::fifo, "cost", 0},
        {"cost.res", Planted::socket, "cost", 0},
        {"cost.res", Planted::link_to_device, "cost", 0},
        {"cost.res", Planted::link_to_the_answer, "cost", 0},
        {"ans/cost.r2", Planted::fifo, "cost", 5},
        {"ans/cost.r2", Planted::socket, "cost", 5},
        {"ans/cost.r2", Planted::link_to_device, "cost", 5},
        {"PROFIT.DAT", Planted::fifo, "profit", 5},
        {"PROFIT.DAT", Planted::socket, "profit", 5},
        {"PROFIT.DAT", Planted::link_to_device, "profit", 5},
    };
    for (const Case& test : cases) {
        std::string what = std::string(test.file) + " planted as " + std::to_string(static_cast<int>(test.kind));
        Environment environment = start_case(std::nullopt, {{"TASK", test.task}, {"NO", "2"}});
        std::string task = test.task;
        std::string answer = "ans/" + task + ".r2";
        mkdir(m_directory.at("ans").c_str(), 0755);
        for (const std::string& file : {std::string("TEMP"), task + ".res", answer, std::string("PROFIT.DAT")}) {
            if (file == test.file) {
                plant(m_directory.at(file), test.kind, m_directory.at(answer));
            } else {
                m_directory.write(file, file == "TEMP" ? before : file == "PROFIT.DAT" ? "1 1\r\n0\r\n" : "0\r\n");
            }
        }
        RunResult result = testing_support::run_program(SCORER_PATH, {}, environment, m_directory.path(), 5);
        ASSERT_EQ(result.signal, 0) << what << ": the scorer waited";
        if (test.code == 0) {
            expect_saved(result, "0 1 0\r\n(1+1)\r\nx+0\r\n\r\n", what);
        } else {
            EXPECT_EQ(result.exit_status, test.code) << what;
            if (test.file != std::string("TEMP")) {
                EXPECT_EQ(board(), before) << what;
            }
        }
    }
}

// --- names on Linux ------------------------------------------------------------------------------

TEST_F(ScorerTest, DosNamesWork)
{
    // Case ignored for TEMP, the output and the answer; "\" in the answer directory.
    m_directory.write("temp", "0 0 0\r\n\r\nx\r\n\r\n");
    m_directory.write("Cost.Res", "same");
    m_directory.write("Answers/Set1/COST.R2", "same");
    Environment environment = base_environment();
    environment["NO"] = "2";
    environment["RES"] = "answers\\set1";
    RunResult result = score(environment);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(m_directory.read("temp"), "0 3 0\r\n\r\nx+3\r\n\r\n");
    EXPECT_EQ(m_directory.list(), (std::vector<std::string>{"Answers", "Cost.Res", "temp"}));
}

TEST_F(ScorerTest, LongAbsoluteAnswerDirectory)
{
    std::string directory = m_directory.path();
    while (directory.size() < 200)
        directory += "/deeper_directory";
    std::string relative = directory.substr(m_directory.path().size() + 1);
    m_directory.write(relative + "/cost.r2", "same");
    m_directory.write("cost.res", "same");
    m_directory.write("TEMP", "0 0 0\r\n");
    Environment environment = base_environment();
    environment["NO"] = "2";
    environment["RES"] = directory;
    expect_saved(score(environment), "0 3 0\r\n\r\n+3\r\n\r\n");
}

TEST_F(ScorerTest, NameTooLongToKeepOpensNothing)
{
    // The answer's name RES\cost.r10 of 254, 255 and 256 bytes. At 256 the name cut at 255 is
    // RES\cost.r1, which exists and matches: it must not be the one judged.
    for (size_t length : {254u, 255u, 256u}) {
        reset();
        std::string base = m_directory.path() + "/";
        std::string directory = base + std::string(length - base.size() - std::string("/cost.r10").size(), 'd');
        m_directory.write(directory.substr(base.size()) + "/cost.r1", "same");
        if (length < 256)
            m_directory.write(directory.substr(base.size()) + "/cost.r10", "same");
        m_directory.write("cost.res", "same");
        m_directory.write("TEMP", "0 0 0\r\n\r\nx\r\n\r\n");
        Environment environment = base_environment();
        environment["NO"] = "10";
        environment["RES"] = directory;
        ASSERT_EQ((directory + "\\cost.r10").size(), length);
        RunResult result = score(environment);
        if (length < 256) {
            expect_saved(result, "0 3 0\r\n\r\nx+3\r\n\r\n", std::to_string(length));
        } else {
            expect_stop(result, 3, "0 0 0\r\n\r\nx\r\n\r\n", "256",
                "cannot open the answer file " + (directory + "/cost.r10").substr(0, 255) + ": path not found (3)");
        }
    }
    // An output name of 256 bytes is a missing output, though its first 255 name a file.
    reset();
    std::string task = "cos" + std::string(249, 't');
    m_directory.write(task + ".re", "same");
    m_directory.write("ans/" + task + ".r2", "same");
    m_directory.write("TEMP", "0 0 0\r\n\r\nx\r\n\r\n");
    Environment environment = base_environment();
    environment["TASK"] = task;
    environment["NO"] = "2";
    expect_saved(score(environment), "0 0 0\r\n\r\nx+0\r\n\r\n");
}

// --- a full disk -------------------------------------------------------------------------------------

// A judge's file size limit (ulimit -f) that the new board would pass is a full disk too: the
// kernel's SIGXFSZ ended the scorer with no word and its temporary file left.
TEST_F(ScorerTest, JudgesFileSizeLimitKeepsTheOldScoreboard)
{
    const std::string before = "0 1 0\r\n\r\n" + std::string(200, 'x') + "\r\n\r\n";
    m_directory.write("TEMP", before);
    m_directory.write("cost.res", "a");
    m_directory.write("ans/cost.r2", "a");
    Environment environment = base_environment();
    environment["NO"] = "2";
    RunResult result = testing_support::run_program(
        "/usr/bin/prlimit", {"--fsize=100:", "--", SCORER_PATH}, environment, m_directory.path());
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 101) << result.output;
    EXPECT_TRUE(std::regex_match(result.output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")));
    EXPECT_EQ(result.error, "scorer: cannot save TEMP: disk full (101)\n");
    EXPECT_EQ(m_directory.read("TEMP"), before);
    EXPECT_FALSE(m_directory.exists("TEMP.$$$"));
}

TEST_F(ScorerTest, FullDiskKeepsTheOldScoreboard)
{
    std::string mount_point = m_directory.at("small");
    mkdir(mount_point.c_str(), 0755);
    testing_support::SmallFilesystem small(mount_point);
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small filesystem here";

    const std::string before = "0 1 0\r\n\r\nx\r\n\r\n";
    m_directory.write("small/TEMP", before);
    m_directory.write("small/cost.res", "a");
    m_directory.write("small/ans/cost.r2", "a");
    // Fill every block that is left.
    small.fill();

    Environment environment = base_environment();
    environment["NO"] = "2";
    RunResult result = testing_support::run_program(SCORER_PATH, {}, environment, mount_point);
    EXPECT_EQ(result.exit_status, 101) << result.output;
    EXPECT_TRUE(std::regex_match(result.output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")));
    EXPECT_EQ(result.error, "scorer: cannot save TEMP: disk full (101)\n");
    EXPECT_EQ(m_directory.read("small/TEMP"), before);
    EXPECT_FALSE(m_directory.exists("small/TEMP.$$$"));
}

}  // namespace
