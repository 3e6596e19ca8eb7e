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

}  // namespace
