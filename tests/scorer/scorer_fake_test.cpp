// The scorer run whole, in-process, on the fake platform: the scoreboard's load and save under
// DOS's rules, the 79-character cut of the answer file's name, and the save's failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text_file.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"

namespace {

using fake::Operation;

const std::string OLD_BOARD = "4 0 7\r\n\r\n3+1\r\n7\r\n";

class ScorerOnDos : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::standard_output_is_device(false);
        io_error_take();
        fake::file_put("TEMP", OLD_BOARD);
        fake::directory_add("ANSWERS");
    }

    // Judges test 3 of the task "cost" (slot 2), worth 5.
    uint8_t judge(const std::string& answers = "ANSWERS")
    {
        fake::environment_set({"TASK=cost", "NO=3", "MARK=5", "RES=" + answers});
        return fake::run_program(program_entry);
    }
};

TEST_F(ScorerOnDos, JudgesATestAndClosesEveryFile)
{
    fake::file_put("cost.res", "17\r\n");
    fake::file_put("ANSWERS\\COST.R3", "17\r\n");
    EXPECT_EQ(judge(), 0);
    EXPECT_EQ(fake::file_bytes("TEMP"), "4 5 7\r\n\r\n3+1+5\r\n7\r\n");
    EXPECT_EQ(fake::file_names(), (std::vector<std::string>{"ANSWERS\\COST.R3", "TEMP", "cost.res"}));
    EXPECT_EQ(fake::open_handle_count(), 0);
    EXPECT_EQ(fake::standard_output(), "");
}

TEST_F(ScorerOnDos, ABoardLeftUnderItsTemporaryNameAloneIsTakenUp)
{
    // DOS's rename removes TEMP first: a run ended before the rename left TEMP.$$$ alone.
    ASSERT_EQ(platform::file_remove("TEMP"), 0);
    fake::file_put("TEMP.$$$", OLD_BOARD);
    fake::file_put("cost.res", "17\r\n");
    fake::file_put("ANSWERS\\COST.R3", "17\r\n");
    EXPECT_EQ(judge(), 0);
    EXPECT_EQ(fake::file_bytes("TEMP"), "4 5 7\r\n\r\n3+1+5\r\n7\r\n");
    EXPECT_FALSE(fake::file_exists("TEMP.$$$"));
}

TEST_F(ScorerOnDos, TheAnswerFileNameIsCutAt79Characters)
{
    // The directory of 75 characters, "\", then "cost.r3": the name keeps "\cos" only.
    std::string directory(75, 'D');
    fake::directory_add(directory);
    fake::file_put("cost.res", "17\r\n");
    fake::file_put(directory + "\\cos", "17\r\n");
    EXPECT_EQ(judge(directory), 0);
    EXPECT_EQ(fake::file_bytes("TEMP"), "4 5 7\r\n\r\n3+1+5\r\n7\r\n");
}

TEST_F(ScorerOnDos, AFailedSaveStopsAndKeepsTheOldBoard)
{
    struct Case {
        const char* what;
        std::function<void()> script;
        uint8_t status;
    };
    const Case cases[] = {
        {"write-protected disk", [] { fake::failure_add(Operation::create, "TEMP.$$$", 150); }, 150},
        {"no free handle", [] { fake::failure_add(Operation::create, "TEMP.$$$", 4); }, 4},
        {"drive not ready on the write", [] { fake::failure_add(Operation::write, "TEMP.$$$", 152); }, 152},
        {"disk full", [] { fake::disk_space_set(10); }, 101},
        {"close fails", [] { fake::failure_add(Operation::close, "TEMP.$$$", 154); }, 154},
        {"rename fails", [] { fake::failure_add(Operation::rename, "TEMP.$$$", 5); }, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetUp();
        fake::file_put("cost.res", "17\r\n");
        fake::file_put("ANSWERS\\COST.R3", "17\r\n");
        test.script();
        EXPECT_EQ(judge(), test.status);
        EXPECT_EQ(fake::file_bytes("TEMP"), OLD_BOARD);
        EXPECT_FALSE(fake::file_exists("TEMP.$$$"));
        EXPECT_TRUE(fake::standard_output_is_stop_line(test.status)) << fake::standard_output();
        EXPECT_EQ(fake::open_handle_count(), 0);
    }
}

TEST_F(ScorerOnDos, AnUnreadableScoreboardStopsBeforeAnythingIsWritten)
{
    fake::failure_add(Operation::read, "TEMP", 154);
    fake::file_put("cost.res", "17\r\n");
    fake::file_put("ANSWERS\\COST.R3", "17\r\n");
    EXPECT_EQ(judge(), 154);
    EXPECT_EQ(fake::file_bytes("TEMP"), OLD_BOARD);
    EXPECT_EQ(fake::file_names(), (std::vector<std::string>{"ANSWERS\\COST.R3", "TEMP", "cost.res"}));
}

// Bytes 32..121 in a pattern of its own per seed, no byte 26 among them.
std::string pattern(size_t length, int seed)
{
    std::string bytes;
    for (size_t index = 0; index < length; ++index)
        bytes.push_back(static_cast<char>(' ' + (index * 7 + static_cast<size_t>(seed)) % 90));
    return bytes;
}

TEST_F(ScorerOnDos, TheVerdictIsTheSameWhateverThePlatformReadsAhead)
{
    const std::string big = pattern(9000, 1);
    const std::string z(1, '\x1a');
    auto changed = [&](size_t at) {
        std::string bytes = big;
        bytes[at] = '\x01';
        return bytes;
    };
    struct Case {
        const char* what;
        std::string output;
        std::string answer;
        bool passes;
    };
    const Case cases[] = {
        {"two empty files", "", "", true},
        {"identical", big, big, true},
        {"one byte differs at the start", changed(0), big, false},
        {"one byte differs in a block", changed(4100), big, false},
        {"the last byte differs", changed(big.size() - 1), big, false},
        {"one byte more", big + "!", big, false},
        {"one byte less", big, big + "!", false},
        {"mark in the output", big.substr(0, 5000) + z + "more", big.substr(0, 5000), true},
        {"mark in the answer", big.substr(0, 5000), big.substr(0, 5000) + z + "more", true},
        {"marks in both, other tails", big.substr(0, 4096) + z + "a", big.substr(0, 4096) + z + "b", true},
        {"a mark, then the difference", big.substr(0, 200) + z, big.substr(0, 201), false},
        {"a mark, the first byte", z + big, z + big, true},
        {"a first mark against empty", z, "", true},
        {"a first mark and more against empty", z + "x", "", false},
        {"a second mark", "x" + z + z, "x", true},
        {"output a proper beginning", big.substr(0, 8999), big, false},
    };
    // 0: as DOS; the rest put the edges of the bytes at hand everywhere.
    for (uint16_t ahead : {0, 1, 2, 3, 16, 127, 128, 129, 4095, 4096, 65535}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.what) + ", read ahead " + std::to_string(ahead));
            SetUp();
            fake::read_ahead_set(ahead);
            fake::file_put("cost.res", test.output);
            fake::file_put("ANSWERS\\COST.R3", test.answer);
            EXPECT_EQ(judge(), 0);
            EXPECT_EQ(
                fake::file_bytes("TEMP"), test.passes ? "4 5 7\r\n\r\n3+1+5\r\n7\r\n" : "4 0 7\r\n\r\n3+1+0\r\n7\r\n");
            EXPECT_EQ(fake::open_handle_count(), 0);
        }
    }
}

TEST_F(ScorerOnDos, ComparesInPlaceWhereThePlatformReadsAhead)
{
    const std::string big = pattern(9000, 2);
    fake::read_ahead_set(1024);
    fake::file_put("cost.res", big);
    fake::file_put("ANSWERS\\COST.R3", big);
    EXPECT_EQ(judge(), 0);
    EXPECT_EQ(fake::file_bytes("TEMP"), "4 5 7\r\n\r\n3+1+5\r\n7\r\n");
    // Every byte of both files was compared where the platform holds it: none was read.
    EXPECT_EQ(fake::read_calls("cost.res"), 0u);
    EXPECT_EQ(fake::read_calls("ANSWERS\\COST.R3"), 0u);
}

TEST_F(ScorerOnDos, AReadThatFailsInPlaceStopsWithItsCode)
{
    // The third look at the output's bytes at hand fails, as a read would.
    const std::string big = pattern(9000, 3);
    fake::read_ahead_set(1024);
    fake::failure_add(Operation::read, "cost.res", 154, 2);
    fake::file_put("cost.res", big);
    fake::file_put("ANSWERS\\COST.R3", big);
    EXPECT_EQ(judge(), 154);
    EXPECT_EQ(fake::file_bytes("TEMP"), OLD_BOARD);
    EXPECT_TRUE(fake::standard_output_is_stop_line(154)) << fake::standard_output();
}

}  // namespace
