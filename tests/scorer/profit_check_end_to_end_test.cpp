// End-to-end tests of the profit checker: the built scorer judging the task "profit" in a fresh
// directory, checked by exit status, standard output and the exact bytes of TEMP.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "tests/support/program_runner.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDirectory;

// The scoreboard every case starts from: the task "profit" owns the first line.
const std::string BOARD_BEFORE = "7 3 4\r\n(1+1)\r\nabc\r\n9\r\n";

// The scoreboard after one test with number 2 or above 2 (anything but 1).
std::string board(int total, const std::string& profit_line)
{
    return std::to_string(total) + " 3 4\r\n" + profit_line + "\r\nabc\r\n9\r\n";
}

// Items 1..3 at levels 1..3: the allocation 3 2 1 is worth 100 + 20 + 3 = 123, 1 1 1 is 6.
const std::string TABLE = "3 3\r\n1 2 3\r\n10 20 30\r\n100 200 300\r\n";

// Counts, then level lines of items items, every value the same.
std::string uniform_table(int levels, int items, const std::string& value)
{
    std::string table = std::to_string(levels) + " " + std::to_string(items) + "\r\n";
    for (int level = 1; level <= levels; ++level) {
        for (int item = 1; item <= items; ++item)
            table += (item > 1 ? " " : "") + value;
        table += "\r\n";
    }
    return table;
}

// count copies of level, blank-separated.
std::string levels(int count, const std::string& level)
{
    std::string text;
    for (int item = 1; item <= count; ++item)
        text += (item > 1 ? " " : "") + level;
    return text;
}

enum class Table { file, lower_case_name, missing, directory, unreadable };

struct ProfitCase {
    const char* name;
    std::string table;   // the bytes of the profit table file, when there is one
    std::string output;  // profit.res
    std::string answer;  // ans/profit.r<test>
    int status = 0;
    std::string board_after;  // TEMP after a run that ends with 0; unchanged after a stop
    std::string test = "2";
    std::string board_before = BOARD_BEFORE;
    Table table_kind = Table::file;
};

std::ostream& operator<<(std::ostream& stream, const ProfitCase& profit_case) { return stream << profit_case.name; }

class ProfitCheck : public testing::TestWithParam<ProfitCase> {};

TEST_P(ProfitCheck, JudgesTheTestOrStopsWithTempUnchanged)
{
    const ProfitCase& c = GetParam();
    TempDirectory directory;
    directory.write("TEMP", c.board_before);
    directory.write("profit.res", c.output);
    directory.write("ans/profit.r" + c.test, c.answer);
    switch (c.table_kind) {
    case Table::file: directory.write("PROFIT.DAT", c.table); break;
    case Table::lower_case_name: directory.write("profit.dat", c.table); break;
    case Table::missing: break;
    case Table::directory: ASSERT_EQ(mkdir(directory.at("PROFIT.DAT").c_str(), 0755), 0); break;
    // Reading a process's memory at address 0 fails with EIO: a file that opens but cannot be read.
    case Table::unreadable: ASSERT_EQ(symlink("/proc/self/mem", directory.at("PROFIT.DAT").c_str()), 0); break;
    }
    auto files_before = directory.list();

    RunResult result = testing_support::run_program(
        SCORER_PATH, {}, {{"TASK", "profit"}, {"NO", c.test}, {"RES", "ans"}, {"MARK", "5"}}, directory.path());

    ASSERT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(directory.read("TEMP"), c.board_after);
    } else {
        char code[4];
        snprintf(code, sizeof code, "%03d", c.status);
        EXPECT_TRUE(std::regex_match(
            result.output, std::regex(std::string("Runtime error ") + code + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
            << result.output;
        EXPECT_EQ(directory.read("TEMP"), c.board_before);
    }
    EXPECT_EQ(directory.list(), files_before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Marks, ProfitCheck, testing::Values(
    ProfitCase{"BothRight", TABLE, "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"ValueRightAllocationWrong", TABLE, "123\r\n1 1 1\r\n", "123\r\n", 0, board(8, "(1+1)+(1+0)")},
    ProfitCase{"ValueWrongAllocationRight", TABLE, "124\r\n3 2 1\r\n", "123\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"BothWrong", TABLE, "124\r\n1 1 1\r\n", "123\r\n", 0, board(7, "(1+1)+(0+0)")},
    // Test 1 starts the line anew; the slot total keeps growing.
    ProfitCase{"TestOneStartsTheLine", TABLE, "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)"), "1"},
    ProfitCase{"ClaimedValueIsTextNotNumber", TABLE, "0123\r\n3 2 1\r\n", "123\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"ClaimedValueWithTrailingBlank", TABLE, "123 \r\n3 2 1\r\n", "123\r\n", 0, board(8, "(1+1)+(0+1)")},
    // A reference that is not plain decimal digits matches no allocation value.
    ProfitCase{"ReferenceWithLeadingZero", TABLE, "0123\r\n3 2 1\r\n", "0123\r\n", 0, board(8, "(1+1)+(1+0)")},
    ProfitCase{"ReferenceWithTrailingBlank", TABLE, "1\r\n3 2 1\r\n", "123 \r\nmore\r\n", 0, board(7, "(1+1)+(0+0)")},
    ProfitCase{"EmptyClaimAndEmptyReferenceMatch", TABLE, "\r\n3 2 1\r\n", "", 0, board(8, "(1+1)+(1+0)")},
    ProfitCase{"LevelZeroAddsNothing", TABLE, "x\r\n0 0 3\r\n", "300\r\n", 0, board(8, "(1+1)+(0+1)")}
));

INSTANTIATE_TEST_SUITE_P(TableLayouts, ProfitCheck, testing::Values(
    ProfitCase{"OneValuePerLine", "3 3\r\n1\r\n2\r\n3\r\n10\r\n20\r\n30\r\n100\r\n200\r\n300\r\n",
        "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"LevelOverTwoLines", "3 3\r\n1 2\r\n3 10\r\n20\r\n30 100 200\r\n\r\n  300",
        "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"TwoLevelsOnOneLine", "3 3\r\n1 2 3 10 20 30\r\n100\t200 300\r\n",
        "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"CountsSpreadAndRestOfTheirLineSkipped", "3\r\n 3 999 999 999\r\n1 2 3\r\n10 20 30\r\n100 200 300\r\n",
        "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"TokensAfterTheLastValueUnread", TABLE + "x 70000\r\n",
        "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"LowerCaseFileName", TABLE, "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)"),
        "2", BOARD_BEFORE, Table::lower_case_name},
    // A table that ends before a number it calls for would judge with zeros: stop 100.
    ProfitCase{"LastValueMissing", "3 3\r\n1 2 3\r\n10 20 30\r\n100 200\r\n", "x\r\n2 2 2\r\n", "60\r\n", 100, ""},
    ProfitCase{"OnlyTheCounts", "3 4\r\n", "x\r\n1 1 1 1\r\n", "0\r\n", 100, ""},
    ProfitCase{"CutAfterTheLevelCount", "3", "x\r\n1 1 1\r\n", "0\r\n", 100, ""},
    ProfitCase{"EmptyTable", "", "x\r\n1 2 3\r\n", "0\r\n", 100, ""},
    ProfitCase{"EndMarkBeforeTheLastValue", std::string("1 2\r\n5\x1a 6\r\n"), "x\r\n1 1\r\n", "11\r\n", 100, ""},
    ProfitCase{"NoValuesCalledFor", "0 0", "x\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"ValueAboveSixteenBits", "1 1\r\n65536\r\n", "x\r\n1\r\n", "0\r\n", 201, ""},
    ProfitCase{"NegativeValue", "1 1\r\n-1\r\n", "x\r\n1\r\n", "0\r\n", 201, ""},
    ProfitCase{"CountAboveSixteenBits", "1 32768\r\n", "x\r\n", "0\r\n", 201, ""}
));

INSTANTIATE_TEST_SUITE_P(CountLimits, ProfitCheck, testing::Values(
    // With no items nothing of the allocation is read: the 999 would stop the run.
    ProfitCase{"ItemCountZero", "3 0\r\n", "x\r\n999\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"ItemCountNegative", "3 -4\r\n1 2\r\n", "x\r\n999\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"ItemCountZeroNeedsTheDigitZero", "3 0\r\n", "x\r\n", "00\r\n", 0, board(7, "(1+1)+(0+0)")},
    // 101 items of the largest value: the allocation value 101 * 65535 fits its 32 bits.
    ProfitCase{"ItemCount101", uniform_table(1, 101, "65535"), "x\r\n" + levels(101, "1") + "\r\n", "6619035\r\n", 0,
        board(8, "(1+1)+(0+1)")},
    ProfitCase{"ItemCount102", uniform_table(1, 102, "1"), "x\r\n" + levels(102, "1") + "\r\n", "102\r\n", 201, ""},
    ProfitCase{"LevelCountZero", "0 3\r\n1 2 3\r\n", "x\r\n101 5 1\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"LevelCountNegative", "-1 3\r\n1 2 3\r\n", "x\r\n1 1 1\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"LevelCount101", uniform_table(101, 2, "7"), "x\r\n101 100\r\n", "14\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"LevelCount102", uniform_table(102, 2, "7"), "x\r\n1 1\r\n", "14\r\n", 201, ""},
    // The stop comes at level 102's first value even when the file has no such value.
    ProfitCase{"LevelCount102WithoutItsValues", uniform_table(101, 2, "7").replace(0, 3, "102"),
        "x\r\n1 1\r\n", "14\r\n", 201, ""},
    ProfitCase{"LevelCount102WithoutItems", "102 0\r\n", "x\r\n", "0\r\n", 0, board(8, "(1+1)+(0+1)")}
));

INSTANTIATE_TEST_SUITE_P(Allocations, ProfitCheck, testing::Values(
    ProfitCase{"LevelAboveTheLevelCount", "2 3\r\n1 2 3\r\n10 20 30\r\n", "x\r\n2 3 101\r\n", "10\r\n", 0,
        board(8, "(1+1)+(0+1)")},
    ProfitCase{"Level102", TABLE, "x\r\n1 102 1\r\n", "0\r\n", 201, ""},
    ProfitCase{"Level255", TABLE, "x\r\n1 1 255\r\n", "0\r\n", 201, ""},
    ProfitCase{"Level256", TABLE, "x\r\n256 1 1\r\n", "0\r\n", 201, ""},
    ProfitCase{"LevelNegative", TABLE, "x\r\n1 -1 1\r\n", "0\r\n", 201, ""},
    ProfitCase{"FewerLevelsThanItems", TABLE, "x\r\n3 2\r\n", "120\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"MoreLevelsThanItems", TABLE, "x\r\n3 2\r\n1 999 x\r\n", "123\r\n", 0, board(8, "(1+1)+(0+1)")},
    // A lone LF ends a line on Linux: the output is judged on its first line.
    ProfitCase{"LfOnlyOutput", TABLE, "123\n3\n2\n1\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"LfOnlyOutputAndAnswer", TABLE, "12\n2 1 0\n", "12\nrest\n", 0, board(9, "(1+1)+(1+1)")},
    ProfitCase{"LfOnlyTable", "3 3\n1 2 3\n10 20 30\n100 200 300\n", "123\r\n3 2 1\r\n", "123\r\n", 0,
        board(9, "(1+1)+(1+1)")},
    ProfitCase{"MixedLineEnds", "3 3 x\n1 2 3\r\n10 20 30\n100 200 300", "123\n3 2 1\r\n", "123\r\n", 0,
        board(9, "(1+1)+(1+1)")},
    // A level that is no number reads as 0 with every later one, and the test is judged so.
    ProfitCase{"LevelNotANumber", TABLE, "123\r\n3 x 1\r\n", "100\r\n", 0, board(8, "(1+1)+(0+1)")},
    ProfitCase{"LevelPartlyANumber", TABLE, "123\r\n3 2 1x\r\n", "123\r\n", 0, board(8, "(1+1)+(1+0)")},
    ProfitCase{"LevelNotANumberAfterAllItems", TABLE, "123\r\n3 2 1 x\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)")}
));

INSTANTIATE_TEST_SUITE_P(Crediting, ProfitCheck, testing::Values(
    ProfitCase{"Test11BothWrong", TABLE, "1\r\n1 1 1\r\n", "123\r\n", 0, board(7, "(1+1) +(0+0)"), "11"},
    ProfitCase{"Test11ValueRight", TABLE, "123\r\n1 1 1\r\n", "123\r\n", 201, "", "11"},
    ProfitCase{"Test11AllocationRight", TABLE, "1\r\n3 2 1\r\n", "123\r\n", 201, "", "11"},
    ProfitCase{"Test10BothRight", TABLE, "123\r\n3 2 1\r\n", "123\r\n", 0, board(9, "(1+1)+(1+1)"), "10"},
    ProfitCase{"Test0ValueRight", TABLE, "123\r\n1 1 1\r\n", "123\r\n", 201, "", "0"},
    ProfitCase{"Test0BothWrong", TABLE, "1\r\n1 1 1\r\n", "123\r\n", 0, board(7, "(1+1)+(0+0)"), "0"},
    ProfitCase{"TestNegativeAllocationRight", TABLE, "1\r\n3 2 1\r\n", "123\r\n", 201, "", "-1"},
    ProfitCase{"Total254OneMark", TABLE, "123\r\n1 1 1\r\n", "123\r\n", 0, "255 0 0\r\nx+(1+0)\r\n\r\n\r\n",
        "2", "254 0 0\r\nx\r\n\r\n\r\n"},
    ProfitCase{"Total254TwoMarks", TABLE, "123\r\n3 2 1\r\n", "123\r\n", 201, "", "2", "254 0 0\r\nx\r\n\r\n\r\n"},
    ProfitCase{"Total255NoMark", TABLE, "1\r\n1 1 1\r\n", "123\r\n", 0, "255 0 0\r\nx+(0+0)\r\n\r\n\r\n",
        "2", "255 0 0\r\nx\r\n\r\n\r\n"},
    ProfitCase{"Total255AllocationMark", TABLE, "1\r\n3 2 1\r\n", "123\r\n", 201, "", "2", "255 0 0\r\nx\r\n\r\n\r\n"}
));

// A table that cannot be read whole would value every allocation at 0: the run stops with the
// table's code instead, even when the claimed value was right.
INSTANTIATE_TEST_SUITE_P(UnreadableTable, ProfitCheck, testing::Values(
    ProfitCase{"Missing", "", "0\r\n0 0 0\r\n", "0\r\n", 2, "", "2", BOARD_BEFORE, Table::missing},
    ProfitCase{"Directory", "", "0\r\n0 0 0\r\n", "0\r\n", 5, "", "2", BOARD_BEFORE, Table::directory},
    ProfitCase{"ReadFails", "", "0\r\n0 0 0\r\n", "0\r\n", 154, "", "2", BOARD_BEFORE, Table::unreadable},
    ProfitCase{"ValueNotANumber", "3 3\r\n1 2 3\r\n10 2O 30\r\n100 200 300\r\n", "0\r\n3 2 1\r\n", "0\r\n", 106, ""},
    ProfitCase{"CountNotANumber", "3 3x\r\n", "0\r\n3 2 1\r\n", "0\r\n", 106, ""},
    // A level count above 101 still stops with 201, found before the table is closed.
    ProfitCase{"ValueNotANumberThenLevel102", uniform_table(102, 1, "x"), "0\r\n1\r\n", "0\r\n", 201, ""}
));
// clang-format on

// Every stop of the checker names its cause on standard error.
TEST(ProfitStops, NameTheirCause)
{
    struct Case {
        std::string table;
        std::string output;
        std::string test;
        Table kind;
        std::string words;
    };
    const Case cases[] = {
        {"", "0\r\n", "2", Table::missing, "cannot open PROFIT.DAT: file not found (2)"},
        {"", "0\r\n", "2", Table::directory, "cannot open PROFIT.DAT: access denied (5)"},
        {"", "0\r\n", "2", Table::unreadable, "cannot read PROFIT.DAT: data error (154)"},
        {"3 3\r\n1 2 x\r\n", "0\r\n", "2", Table::file, "PROFIT.DAT is not a profit table: bad number (106)"},
        {"1 32768\r\n", "0\r\n", "2", Table::file,
            "PROFIT.DAT is not a profit table: its item count is outside -32768..32767"},
        {"-32769 1\r\n", "0\r\n", "2", Table::file,
            "PROFIT.DAT is not a profit table: its level count is outside -32768..32767"},
        {uniform_table(1, 102, "1"), "0\r\n", "2", Table::file, "PROFIT.DAT has more than 101 items: 102"},
        {uniform_table(102, 1, "1"), "0\r\n", "2", Table::file, "PROFIT.DAT has more than 101 levels: 102"},
        {"2 2\r\n1 2\r\n3 65536\r\n", "0\r\n", "2", Table::file,
            "PROFIT.DAT is not a profit table: a profit outside 0..65535 at level 2, item 2"},
        {TABLE, "x\r\n1 256 1\r\n", "2", Table::file, "profit.res gives item 2 the level 256, outside 0..255"},
        {TABLE, "x\r\n1 1 102\r\n", "2", Table::file, "profit.res gives item 3 the level 102, above 101"},
        {TABLE, "123\r\n", "11", Table::file, "test 11 of the task profit has no points: only tests 1 to 10 do"},
        {"2 2\r\n1 2\r\n3\r\n", "0\r\n", "2", Table::file, "PROFIT.DAT ends before its last value (100)"},
        {"2\r\n", "0\r\n", "2", Table::file, "PROFIT.DAT ends before its level and item counts (100)"},
    };
    for (const Case& c : cases) {
        TempDirectory directory;
        directory.write("TEMP", BOARD_BEFORE);
        directory.write("profit.res", c.output);
        directory.write("ans/profit.r" + c.test, "123\r\n");
        if (c.kind == Table::file) {
            directory.write("PROFIT.DAT", c.table);
        } else if (c.kind == Table::directory) {
            ASSERT_EQ(mkdir(directory.at("PROFIT.DAT").c_str(), 0755), 0);
        } else if (c.kind == Table::unreadable) {
            ASSERT_EQ(symlink("/proc/self/mem", directory.at("PROFIT.DAT").c_str()), 0);
        }
        RunResult result = testing_support::run_program(
            SCORER_PATH, {}, {{"TASK", "profit"}, {"NO", c.test}, {"RES", "ans"}}, directory.path());
        EXPECT_NE(result.exit_status, 0) << c.words;
        EXPECT_EQ(result.error, "scorer: " + c.words + "\n");
        EXPECT_EQ(directory.read("TEMP"), BOARD_BEFORE) << c.words;
    }
}

}  // namespace
