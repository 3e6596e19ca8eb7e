// Text files under DOS's rules, on the fake platform: names cut at 79 characters, 15 free
// handles, a disk that fills up, hardware errors, and every kind of failing call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text_file.h"
#include "platform/fake/fake_platform.h"

namespace {

using fake::Operation;

StringView view_of(const std::string& text) { return StringView(text.data(), static_cast<uint16_t>(text.size())); }
std::string text_of(const String& value) { return std::string(value.data(), value.length()); }

class TextFileOnDos : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        io_error_take();
    }
    void TearDown() override { io_error_take(); }

    TextFile m_file;
};

TEST_F(TextFileOnDos, NamesAreCutAt79Characters)
{
    for (size_t length : {78, 79, 80, 255}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        fake::reset();
        std::string name(length, 'N');
        std::string kept = name.substr(0, 79);
        text_assign(m_file, view_of(name));
        text_create(m_file);
        text_write_string(m_file, "x");
        text_close(m_file);
        EXPECT_EQ(io_error_take(), 0);
        EXPECT_EQ(fake::file_names(), std::vector<std::string>{kept});

        // Read back under the stored name, or a still longer one that begins with it.
        text_assign(m_file, view_of(length < 79 ? name : name + "-more"));
        text_open_read(m_file);
        EXPECT_EQ(text_read_char(m_file), 'x');
        text_close(m_file);
        EXPECT_EQ(io_error_take(), 0);
    }
}

TEST_F(TextFileOnDos, OnlyCrEndsALineAndALoneLfIsAnOrdinaryByte)
{
    fake::file_put("LINES.TXT", "a\nb\rc\r\n\nd");
    text_assign(m_file, "LINES.TXT");
    text_open_read(m_file);
    EXPECT_EQ(text_of(text_read_string(m_file)), "a\nb");
    text_skip_line(m_file);
    EXPECT_EQ(text_of(text_read_string(m_file)), "c");
    text_skip_line(m_file);
    EXPECT_EQ(text_of(text_read_string(m_file)), "\nd");
    text_close(m_file);
    EXPECT_EQ(io_error_take(), 0);
}

TEST_F(TextFileOnDos, FailedOpensLeaveTheFileClosedWithTheirCode)
{
    struct Case {
        const char* what;
        std::function<void(TextFile&)> open;
        uint16_t code;
    };
    const Case cases[] = {
        {"missing file",
            [](TextFile& file) {
                text_assign(file, "GONE.TXT");
                text_open_read(file);
            },
            2},
        {"missing directory",
            [](TextFile& file) {
                text_assign(file, "NODIR\\A.TXT");
                text_open_read(file);
            },
            3},
        {"directory",
            [](TextFile& file) {
                text_assign(file, "ANSWERS");
                text_open_read(file);
            },
            5},
        {"append to read-only",
            [](TextFile& file) {
                text_assign(file, "LOCKED");
                text_open_append(file);
            },
            5},
        {"create over read-only",
            [](TextFile& file) {
                text_assign(file, "LOCKED");
                text_create(file);
            },
            5},
        {"unassigned", [](TextFile& file) { text_open_read(file); }, 102},
        {"drive not ready",
            [](TextFile& file) {
                fake::failure_add(Operation::open, "A:DATA", 152);
                text_assign(file, "A:DATA");
                text_open_read(file);
            },
            152},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fake::reset();
        fake::directory_add("ANSWERS");
        fake::file_put("LOCKED", "keep", true);
        fake::file_put("A:DATA", "1");
        TextFile file;
        test.open(file);
        EXPECT_EQ(io_error_take(), test.code);
        EXPECT_TRUE(file.m_state == TextFileState::closed || file.m_state == TextFileState::unassigned);
        EXPECT_EQ(fake::open_handle_count(), 0);
        EXPECT_EQ(fake::file_bytes("LOCKED"), "keep");
    }
}

TEST_F(TextFileOnDos, TheSixteenthOpenFileFindsNoHandle)
{
    fake::file_put("DATA", "1");
    TextFile files[16];
    for (TextFile& file : files) {
        text_assign(file, "DATA");
        text_open_read(file);
    }
    EXPECT_EQ(io_error_take(), 4);
    EXPECT_EQ(files[14].m_state, TextFileState::input);
    EXPECT_EQ(files[15].m_state, TextFileState::closed);
    text_close(files[0]);
    text_open_read(files[15]);
    EXPECT_EQ(io_error_take(), 0);
    EXPECT_EQ(files[15].m_state, TextFileState::input);
    for (TextFile& file : files)
        if (file.m_state == TextFileState::input)
            text_close(file);
    EXPECT_EQ(fake::open_handle_count(), 0);
}

TEST_F(TextFileOnDos, AReadErrorIsPendingAndEndsTheData)
{
    fake::file_put("DATA", std::string(300, 'r'));
    // The first buffer comes in, the second read meets a data error (154).
    fake::failure_add(Operation::read, "DATA", 154, 1);
    text_assign(m_file, "DATA");
    text_open_read(m_file);
    EXPECT_EQ(text_of(text_read_string(m_file)), std::string(128, 'r'));
    EXPECT_TRUE(text_at_end(m_file));
    EXPECT_EQ(text_read_char(m_file), 26);
    text_close(m_file);
    EXPECT_EQ(io_error_take(), 154);
    EXPECT_EQ(fake::open_handle_count(), 0);
}

TEST_F(TextFileOnDos, WriteAndCloseFailuresAreRecorded)
{
    struct Case {
        const char* what;
        std::function<void()> script;
        uint16_t code;
        std::string written;
    };
    const std::string text(300, 'w');
    const Case cases[] = {
        // The buffer counts as written out even when the write fails.
        {"write-protected disk", [] { fake::failure_add(Operation::write, "OUT", 150); }, 150, ""},
        {"drive not ready after one buffer", [] { fake::failure_add(Operation::write, "OUT", 152, 1); }, 152,
            std::string(128, 'w')},
        // A write that writes less than it was given is a full disk; nothing is written after it.
        {"disk full", [] { fake::disk_space_set(200); }, 101, std::string(200, 'w')},
        {"disk full at the close", [] { fake::disk_space_set(299); }, 101, std::string(299, 'w')},
        {"close fails", [] { fake::failure_add(Operation::close, "OUT", 154); }, 154, text},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        fake::reset();
        test.script();
        TextFile file;
        text_assign(file, "OUT");
        text_create(file);
        text_write_string(file, view_of(text));
        text_close(file);
        EXPECT_EQ(io_error_take(), test.code);
        EXPECT_EQ(fake::file_bytes("OUT"), test.written);
        EXPECT_EQ(fake::open_handle_count(), 0) << "a failed close frees its handle too";
    }
}

TEST_F(TextFileOnDos, TheConsoleShowsEveryWriteAtOnceARedirectionWaitsForTheClose)
{
    text_bind_standard(g_standard_output, platform::STANDARD_OUTPUT, true);
    text_write_string(g_standard_output, "now");
    EXPECT_EQ(fake::standard_output(), "now");

    fake::reset();
    fake::standard_output_is_device(false);
    text_bind_standard(g_standard_output, platform::STANDARD_OUTPUT, true);
    text_write_string(g_standard_output, "later");
    text_write_line_end(g_standard_output);
    EXPECT_EQ(fake::standard_output(), "");
    text_close(g_standard_output);
    EXPECT_EQ(fake::standard_output(), "later\r\n");
    EXPECT_EQ(io_error_take(), 0);
}

}  // namespace
