// The scoreboard's save in-process, with failures put in through the system-call table.
#include "scorer/scoreboard.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/run_time_stop.h"
#include "common/text_file.h"
#include "platform/linux/linux_syscalls.h"
#include "scorer/scorer_state.h"
#include "tests/support/program_runner.h"

namespace {

using testing::ExitedWithCode;
using testing_support::TempDirectory;

const std::string OLD_BOARD = "9 9 9\r\nold\r\n\r\n\r\n";

class ScoreboardSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory.write("TEMP", OLD_BOARD);
        io_error_take();
        m_run.m_slot_totals[0] = 1;
        m_run.m_slot_totals[1] = 20;
        m_run.m_slot_totals[2] = 255;
        m_run.m_result_lines[1].store("1+2");
        m_run.m_result_lines[2].store(StringView(std::string(255, 'r').c_str(), 255));
    }
    void TearDown() override { g_linux_syscalls = LINUX_REAL_SYSCALLS; }

    void expect_old_board_only()
    {
        EXPECT_EQ(m_directory.read("TEMP"), OLD_BOARD);
        EXPECT_EQ(m_directory.list(), std::vector<std::string>{"TEMP"});
    }

    TempDirectory m_directory;
    testing_support::WorkingDirectory m_inside{m_directory.path()};
    ScorerState m_run;
};

const std::string NEW_BOARD = "1 20 255\r\n\r\n1+2\r\n" + std::string(255, 'r') + "\r\n";

TEST_F(ScoreboardSaveTest, WritesTheFourLines)
{
    scoreboard_save(m_run);
    EXPECT_EQ(m_directory.read("TEMP"), NEW_BOARD);
    EXPECT_EQ(m_directory.list(), std::vector<std::string>{"TEMP"});
}

TEST_F(ScoreboardSaveTest, StartsWithNoErrorPending)
{
    io_error_set(106);
    scoreboard_save(m_run);
    EXPECT_EQ(m_directory.read("TEMP"), NEW_BOARD);
    EXPECT_EQ(m_directory.list(), std::vector<std::string>{"TEMP"});
}

ssize_t write_no_space(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}
ssize_t write_short(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count > 4 ? 4 : count); }
int close_io_error(int fd)
{
    ::close(fd);
    errno = EIO;
    return -1;
}
int rename_cross_device(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}
int rename_io_error(const char*, const char*)
{
    errno = EIO;
    return -1;
}
int open_no_handles(const char*, int, mode_t)
{
    errno = EMFILE;
    return -1;
}
int fsync_io_error(int)
{
    errno = EIO;
    return -1;
}

// Counts the writes: the first one goes through, the others find the disk full.
ssize_t write_then_no_space(int fd, const void* buffer, size_t count)
{
    static int calls = 0;
    if (calls++ == 0)
        return ::write(fd, buffer, count);
    errno = ENOSPC;
    return -1;
}

TEST_F(ScoreboardSaveTest, FailuresStopAndKeepTheOldBoard)
{
    struct Case {
        const char* what;
        void (*install)();
        int code;
    };
    const Case cases[] = {
        {"create", [] { g_linux_syscalls.open = open_no_handles; }, 4},
        {"write", [] { g_linux_syscalls.write = write_no_space; }, 101},
        {"later write", [] { g_linux_syscalls.write = write_then_no_space; }, 101},
        {"close", [] { g_linux_syscalls.close = close_io_error; }, 154},
        {"rename", [] { g_linux_syscalls.rename = rename_cross_device; }, 17},
        {"rename io", [] { g_linux_syscalls.rename = rename_io_error; }, 154},
        {"flush to the disk", [] { g_linux_syscalls.fsync = fsync_io_error; }, 154},
    };
    for (const Case& test : cases) {
        EXPECT_EXIT(
            {
                test.install();
                scoreboard_save(m_run);
            },
            ExitedWithCode(test.code), "")
            << test.what;
        expect_old_board_only();
    }
    // A short write is a full disk too; the write loop retries, so only a write of nothing
    // after a part is short.
    EXPECT_EXIT(
        {
            g_linux_syscalls.write = write_short;
            scoreboard_save(m_run);
            halt(0);
        },
        ExitedWithCode(0), "");
    EXPECT_EQ(m_directory.read("TEMP"), NEW_BOARD);
}

}  // namespace
