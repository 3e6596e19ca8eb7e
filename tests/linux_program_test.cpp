// Program execution on Linux, below the runner: the start failures' codes, the tail split into
// words, and a termination asked for before the child could start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/platform/linux/linux_test_hooks.h"
#include "common/platform/platform.h"
#include "tests/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using testing_support::TempDirectory;

uint16_t execute(const std::string& path, const std::string& tail)
{
    return platform::program_execute(path.c_str(), tail.data(), static_cast<uint8_t>(tail.size()));
}

TEST(LinuxProgram, FailedStartsGiveTheirCodes)
{
    TempDirectory directory;
    directory.write("text", "no program\n");
    chmod(directory.at("text").c_str(), 0755);
    directory.write("not-executable", "#!/bin/sh\n");
    EXPECT_EQ(execute(directory.at("missing"), ""), 2);
    EXPECT_EQ(execute(directory.at("missing/below"), ""), 3);
    EXPECT_EQ(execute(directory.at("not-executable"), ""), 5);
    EXPECT_EQ(execute(directory.path(), ""), 5);
    EXPECT_EQ(execute(directory.at("text"), ""), 11);
}

TEST(LinuxProgram, TailIsSplitAtBytesUpTo32)
{
    TempDirectory directory;
    std::string out = directory.at("out.txt");
    ASSERT_EQ(execute(CHILD, "args " + out + "  one\ttwo\x01three \x7f "), 0);
    std::string text = directory.read("out.txt");
    EXPECT_EQ(text.substr(0, text.find("env:")),
        "arg:" + CHILD + "\narg:args\narg:" + out + "\narg:one\narg:two\narg:three\narg:\x7f\n");
}

TEST(LinuxProgram, TerminationAskedBeforeTheStartStartsNoChild)
{
    linux_program_reset();
    TempDirectory directory;
    platform::program_terminate(1);
    EXPECT_EQ(execute(CHILD, "write " + directory.at("ran") + " yes"), 0);
    EXPECT_FALSE(directory.exists("ran"));
    // Only that one start: the next runs.
    EXPECT_EQ(execute(CHILD, "write " + directory.at("ran") + " yes"), 0);
    EXPECT_EQ(directory.read("ran"), "yes");
}

}  // namespace
