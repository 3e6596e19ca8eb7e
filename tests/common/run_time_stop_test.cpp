// Run-time stops, the halt, the error location and the rounding, as death tests.
#include "common/run_time_stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/text_file.h"
#include "tests/support/program_runner.h"

extern "C" const char __executable_start;

namespace {

using testing::ExitedWithCode;

// An address the given distance from the image start.
const void* image_address(uintptr_t offset)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(&__executable_start) + offset);
}
using testing_support::TempDirectory;

// Points standard output at a file, as a judging script's redirection does.
void stdout_to(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    runtime_start();
}

TEST(RunTimeStopDeathTest, ChecksStopWithTheirCodes)
{
    EXPECT_EXIT(range_check(256, 0, 255), ExitedWithCode(201), "");
    EXPECT_EXIT(range_check(-1, 0, 255), ExitedWithCode(201), "");
    EXPECT_EXIT(range_check(INT32_MIN, -32768, 32767), ExitedWithCode(201), "");
    EXPECT_EXIT(add_checked(32767, 1), ExitedWithCode(215), "");
    EXPECT_EXIT(add_checked(-32768, -1), ExitedWithCode(215), "");
    EXPECT_EXIT(stop_here(2), ExitedWithCode(2), "");
    EXPECT_EXIT(stop_here(0x1CF), ExitedWithCode(0xCF), "");  // low 8 bits
    EXPECT_EXIT(
        {
            io_error_set(106);
            io_error_check();
        },
        ExitedWithCode(106), "");
    EXPECT_EXIT(halt(1), ExitedWithCode(1), "");
}

TEST(RunTimeStop, ChecksPassInsideTheirRange)
{
    range_check(255, 0, 255);
    range_check(0, 0, 255);
    range_check(-32768, -32768, 32767);
    EXPECT_EQ(add_checked(32766, 1), 32767);
    EXPECT_EQ(add_checked(-32767, -1), -32768);
    EXPECT_EQ(add_checked(250, -251), -1);
    io_error_take();
    io_error_check();  // nothing pending: returns
}

TEST(RunTimeStopDeathTest, MessageLineBytes)
{
    TempDirectory directory;
    std::string path = directory.at("stdout");
    const void* where = image_address(0x1A2B3C);

    EXPECT_EXIT(
        {
            stdout_to(path);
            text_write_string(g_standard_output, "waiting");
            run_time_stop(201, where);
        },
        ExitedWithCode(201), "");
    EXPECT_EQ(directory.read("stdout"), "waitingRuntime error 201 at 001A:2B3C.\r\n");

    EXPECT_EXIT(
        {
            stdout_to(path);
            run_time_stop(2, image_address(0xFFFF));
        },
        ExitedWithCode(2), "");
    EXPECT_EQ(directory.read("stdout"), "Runtime error 002 at 0000:FFFF.\r\n");

    // The message goes out even behind a failure that is still pending.
    EXPECT_EXIT(
        {
            stdout_to(path);
            io_error_set(5);
            run_time_stop(5, image_address(0));
        },
        ExitedWithCode(5), "");
    EXPECT_EQ(directory.read("stdout"), "Runtime error 005 at 0000:0000.\r\n");

    // A halt writes out waiting output and no message.
    EXPECT_EXIT(
        {
            stdout_to(path);
            text_write_string(g_standard_output, "bye");
            halt(1);
        },
        ExitedWithCode(1), "");
    EXPECT_EQ(directory.read("stdout"), "bye");
}

TEST(RunTimeStopDeathTest, CtrlBreakHaltsWith255)
{
    TempDirectory directory;
    std::string path = directory.at("stdout");
    EXPECT_EXIT(
        {
            stdout_to(path);
            text_write_string(g_standard_output, "partial");
            raise(SIGINT);
        },
        ExitedWithCode(255), "");
    EXPECT_EQ(directory.read("stdout"), "partial");
}

TEST(RunTimeStop, ErrorLocationIsUpperCaseSegmentAndOffset)
{
    char text[10] = {};
    format_error_location(image_address(0xBEEF), text);
    EXPECT_EQ(std::string(text, 9), "0000:BEEF");
    format_error_location(image_address(0xA0001), text);
    EXPECT_EQ(std::string(text, 9), "000A:0001");
}

TEST(Rounding, NearestWithTiesToEven)
{
    const std::pair<long double, int32_t> cases[] = {
        {0.5L, 0},
        {1.5L, 2},
        {2.5L, 2},
        {-0.5L, 0},
        {-1.5L, -2},
        {-2.5L, -2},
        {0.49999L, 0},
        {2.50001L, 3},
        {-7.6L, -8},
        {2147483646.5L, 2147483646},
        {2147483647.49L, 2147483647},
        {-2147483648.5L, INT32_MIN},
        {117993607 * 18.2L, 2147483647},
        {18.2L, 18},
        {0.0L, 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(round_to_int32(value), expected) << static_cast<double>(value);
}

TEST(RoundingDeathTest, OutOfRangeIsStop207)
{
    EXPECT_EXIT(round_to_int32(117993608 * 18.2L), ExitedWithCode(207), "");
    EXPECT_EXIT(round_to_int32(2147483647.5L), ExitedWithCode(207), "");
    EXPECT_EXIT(round_to_int32(-2147483649.5L), ExitedWithCode(207), "");
    EXPECT_EXIT(round_to_int32(1e30L), ExitedWithCode(207), "");
    EXPECT_EXIT(round_to_int32(std::numeric_limits<long double>::quiet_NaN()), ExitedWithCode(207), "");
    EXPECT_EXIT(round_to_int32(-std::numeric_limits<long double>::infinity()), ExitedWithCode(207), "");
}

}  // namespace
