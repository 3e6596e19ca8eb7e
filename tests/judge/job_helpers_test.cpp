// The judging job's file helper: an output kept only when it is a file of its own, an input
// laid out anew whatever a program planted in its place; and the work folder's names filled in.
#include "judge/job_helpers/test_files.h"
#include "judge/job_helpers/work_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class JobFiles : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("job_helpers_test_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "outputs");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path m_folder;
};

}  // namespace

TEST_F(JobFiles, AnOutputIsKeptOnlyWhenItIsAFileOfItsOwn)
{
    std::string why;
    // A file: moved. Nothing: nothing to do.
    write("easy.res", "5\r\n");
    EXPECT_TRUE(job_helpers::keep_output(path("easy.res"), path("outputs/easy.1.res"), why)) << why;
    EXPECT_EQ(read("outputs/easy.1.res"), "5\r\n");
    EXPECT_FALSE(fs::exists(path("easy.res")));
    EXPECT_TRUE(job_helpers::keep_output(path("easy.res"), path("outputs/easy.2.res"), why)) << why;
    EXPECT_FALSE(fs::exists(path("outputs/easy.2.res")));

    // A link to the judge's file: removed, and what it names is untouched and not kept.
    write("secret", "answer");
    fs::create_symlink(path("secret"), path("easy.res"));
    EXPECT_TRUE(job_helpers::keep_output(path("easy.res"), path("outputs/easy.3.res"), why)) << why;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("easy.res"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("outputs/easy.3.res"))));
    EXPECT_EQ(read("secret"), "answer");

    // A folder with files in it: removed whole.
    fs::create_directories(path("easy.res/deep"));
    write("easy.res/deep/x", "x");
    EXPECT_TRUE(job_helpers::keep_output(path("easy.res"), path("outputs/easy.4.res"), why)) << why;
    EXPECT_FALSE(fs::exists(path("easy.res")));
    EXPECT_FALSE(fs::exists(path("outputs/easy.4.res")));
}

TEST_F(JobFiles, AnInputIsLaidOutAnewWithItsBytesAndMode0644)
{
    std::string bytes("1 2\r\n\0\x1a\xff", 8);
    write("easy.i1", bytes);
    std::string why;
    umask(077);
    EXPECT_TRUE(job_helpers::lay_out_input(path("easy.i1"), path("easy.in"), why)) << why;
    umask(022);
    EXPECT_EQ(read("easy.in"), bytes);
    struct stat status {};
    ASSERT_EQ(lstat(path("easy.in").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // A link planted where the input goes is replaced, never written through.
    write("secret", "keep me");
    fs::remove(path("easy.in"));
    fs::create_symlink(path("secret"), path("easy.in"));
    EXPECT_TRUE(job_helpers::lay_out_input(path("easy.i1"), path("easy.in"), why)) << why;
    EXPECT_EQ(read("secret"), "keep me");
    EXPECT_FALSE(fs::is_symlink(path("easy.in")));
    EXPECT_EQ(read("easy.in"), bytes);

    // An input that cannot be read says so.
    EXPECT_FALSE(job_helpers::lay_out_input(path("none"), path("easy.in"), why));
    EXPECT_EQ(why, "cannot read " + path("none") + ": No such file or directory");
}

TEST_F(JobFiles, AnInputOfItsOwnIsWrittenOverInPlaceAndCutToTheCopyAndAnyOtherReplaced)
{
    write("easy.i1", "1\n");
    write("easy.i2", "22\n");
    write("easy.i3", "");
    std::string why;
    ASSERT_TRUE(job_helpers::lay_out_input(path("easy.i1"), path("easy.in"), why)) << why;
    // Longer, shorter, empty, longer again: each time the same file (what holds it open reads
    // the new bytes), holding the copy only.
    int same = open(path("easy.in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(same, 0);
    for (const char* input : {"easy.i2", "easy.i1", "easy.i3", "easy.i2"}) {
        ASSERT_TRUE(job_helpers::lay_out_input(path(input), path("easy.in"), why)) << why;
        char bytes[8] = {};
        EXPECT_EQ(pread(same, bytes, sizeof bytes - 1, 0), static_cast<ssize_t>(read(input).size())) << input;
        EXPECT_EQ(std::string(bytes), read(input)) << input;
        struct stat after {};
        ASSERT_EQ(lstat(path("easy.in").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0644u) << input;
        EXPECT_EQ(read("easy.in"), read(input)) << input;
    }
    close(same);

    // With a second name (a hard link a program made), the file is left to that name.
    ASSERT_EQ(link(path("easy.in").c_str(), path("kept").c_str()), 0);
    ASSERT_TRUE(job_helpers::lay_out_input(path("easy.i1"), path("easy.in"), why)) << why;
    EXPECT_EQ(read("kept"), "22\n");
    EXPECT_EQ(read("easy.in"), "1\n");
}

TEST_F(JobFiles, AStandardErrorIsKeptUnlessItStayedEmpty)
{
    std::string why;
    write("errors", "");
    EXPECT_TRUE(job_helpers::keep_unless_empty(path("errors"), path("outputs/easy.1.stderr"), why)) << why;
    EXPECT_TRUE(fs::exists(path("errors")));
    EXPECT_FALSE(fs::exists(path("outputs/easy.1.stderr")));
    write("errors", "Traceback\n");
    EXPECT_TRUE(job_helpers::keep_unless_empty(path("errors"), path("outputs/easy.2.stderr"), why)) << why;
    EXPECT_FALSE(fs::exists(path("errors")));
    EXPECT_EQ(read("outputs/easy.2.stderr"), "Traceback\n");
}

TEST(WorkFolderNames, ATaskAndATestFillTheirFieldsOnceAndNothingElse)
{
    struct Case {
        const char* name;
        const char* task;
        const char* test;
        const char* filled;
    };
    const Case cases[] = {
        {work_folder::RUN_REPORT, "sum", "3", "reports/sum.3.run"},
        // A task's own name is not filled in again.
        {work_folder::TEST_REPORT, "a {test} b", "12", "reports/a {test} b.12.test"},
        {work_folder::PACKAGE_RESULT, "", "7", "reports/7.result"},
        {work_folder::STANDARD_OUTPUT, "sum", "3", "outputs/.stdout"},
        {"{task}{task}/{tas}{test", "x", "1", "xx/{tas}{test"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(job_helpers::work_name(each.name, each.task, each.test), each.filled) << each.name;
    EXPECT_EQ(job_helpers::work_path("/w", work_folder::COMPILE_WORDS, "sum"), "/w/outputs/sum.compile");
}
