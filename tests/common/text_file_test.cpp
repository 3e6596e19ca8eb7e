// Text files: the reading and writing rules on small byte fixtures, and the deferred I/O error.
#include "common/text_file.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/linux_syscalls.h"
#include "tests/support/program_runner.h"

namespace {

using testing_support::TempDirectory;

std::string text_of(const String& value) { return std::string(value.data(), value.length()); }
StringView view_of(const std::string& text) { return StringView(text.data(), static_cast<uint16_t>(text.size())); }

class TextFileTest : public testing::Test {
protected:
    void SetUp() override { io_error_take(); }
    void TearDown() override
    {
        g_linux_syscalls = LINUX_REAL_SYSCALLS;
        linux_read_ahead_reset();
        if (m_file.m_state == TextFileState::input || m_file.m_state == TextFileState::output)
            text_close(m_file);
        io_error_take();
    }

    // Writes bytes to a fixture file and opens it for reading.
    TextFile& open_input(const std::string& bytes)
    {
        if (m_file.m_state == TextFileState::input || m_file.m_state == TextFileState::output)
            text_close(m_file);
        m_directory.write("fixture", bytes);
        text_assign(m_file, view_of(m_directory.at("fixture")));
        text_open_read(m_file);
        EXPECT_EQ(io_error_take(), 0);
        return m_file;
    }

    TextFile& create_output(const std::string& name = "written")
    {
        if (m_file.m_state == TextFileState::input || m_file.m_state == TextFileState::output)
            text_close(m_file);
        text_assign(m_file, view_of(m_directory.at(name)));
        text_create(m_file);
        EXPECT_EQ(io_error_take(), 0);
        return m_file;
    }

    TempDirectory m_directory;
    TextFile m_file;
};

TEST_F(TextFileTest, NumbersThenTheRestOfTheLine)
{
    TextFile& file = open_input("12 34\r\nabc");
    EXPECT_EQ(text_read_number(file), 12);
    EXPECT_EQ(text_read_number(file), 34);
    EXPECT_FALSE(text_at_end(file));
    text_skip_line(file);
    EXPECT_EQ(text_of(text_read_string(file)), "abc");
    EXPECT_TRUE(text_at_end(file));
    EXPECT_EQ(io_error_take(), 0);
}

TEST_F(TextFileTest, LongLinesAreCutAndSkipped)
{
    std::string line300;
    for (int index = 0; index < 300; ++index)
        line300.push_back(static_cast<char>('a' + index % 26));
    std::string line255(255, 'z');
    TextFile& file = open_input(line300 + "\r\n" + line255 + "\r\nend");

    EXPECT_EQ(text_of(text_read_string(file)), line300.substr(0, 255));
    text_skip_line(file);
    EXPECT_EQ(text_of(text_read_string(file)), line255);
    // A second string read stops in front of the same CR.
    EXPECT_EQ(text_of(text_read_string(file)), "");
    text_skip_line(file);
    EXPECT_EQ(text_of(text_read_string(file, 2)), "en");
    EXPECT_EQ(text_of(text_read_string(file)), "d");
    EXPECT_EQ(io_error_take(), 0);
}

TEST_F(TextFileTest, LineEndsAndTokensAcrossTheBufferEdge)
{
    // The CR, its LF or a token's bytes on both sides of the 128-byte boundary.
    for (size_t length : {126u, 127u, 128u, 129u}) {
        TextFile& file
            = open_input(std::string(length, 'a') + "\r\nnext\r\n" + std::string(length - 2, ' ') + "12345 6");
        EXPECT_EQ(text_read_string(file).length(), length);
        text_skip_line(file);
        EXPECT_EQ(text_of(text_read_string(file)), "next") << length;
        text_skip_line(file);
        EXPECT_EQ(text_read_number(file), 12345) << length;
        EXPECT_EQ(text_read_number(file), 6) << length;
        EXPECT_EQ(io_error_take(), 0);
    }
    // A string read cut at its maximum on the boundary, then the rest of the line.
    TextFile& file = open_input(std::string(128, 'b') + "c\r\nd");
    EXPECT_EQ(text_read_string(file, 128).length(), 128);
    EXPECT_EQ(text_read_char(file), 'c');
    text_skip_line(file);
    EXPECT_EQ(text_read_char(file), 'd');
}

TEST_F(TextFileTest, LinesEndAtCrAndOnLinuxAtALoneLf)
{
    // Each fixture read as lines: a string read, then a line skip, until the end. A CR LF
    // counts once, a CR alone and (on Linux) an LF alone each end a line.
    const std::string long_line(127, 'x');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\nb\rc\r\n\nd", {"a", "b", "c", "", "d"}},
        {"1 2 3\nx\ny\n", {"1 2 3", "x", "y"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        // The CR in the last byte of the buffer, its LF in the next.
        {long_line + "\r\ny", {long_line, "y"}},
        {long_line + "\ny", {long_line, "y"}},
    };
    for (const auto& [bytes, lines] : cases) {
        TextFile& file = open_input(bytes);
        std::vector<std::string> read;
        while (!text_at_end(file)) {
            read.push_back(text_of(text_read_string(file)));
            text_skip_line(file);
        }
        EXPECT_EQ(read, lines) << bytes;
        EXPECT_EQ(io_error_take(), 0);
    }

    // After the totals of an LF-only scoreboard the rest of the line is skipped, not the file.
    TextFile& lf_only = open_input("1 2 3\nx\ny\n");
    EXPECT_EQ(text_read_number(lf_only), 1);
    text_skip_line(lf_only);
    EXPECT_EQ(text_of(text_read_string(lf_only)), "x");
}

TEST_F(TextFileTest, EndMarkStopsEveryReadButTheCharacterRead)
{
    TextFile& file = open_input(std::string("ab\x1a"
                                            "7 cd\r\nx",
        10));
    EXPECT_EQ(text_of(text_read_string(file)), "ab");
    EXPECT_TRUE(text_at_end(file));
    text_skip_line(file);
    EXPECT_EQ(text_read_number(file), 0);
    EXPECT_EQ(text_of(text_read_string(file)), "");
    EXPECT_EQ(io_error_take(), 0);
    // Only a character read passes the mark; the end test then looks at the byte after it.
    EXPECT_EQ(text_read_char(file), 26);
    EXPECT_FALSE(text_at_end(file));
    EXPECT_EQ(text_read_number(file), 7);
    EXPECT_EQ(text_of(text_read_string(file)), " cd");

    // A number token ends in front of a 26, and a line skip stops there.
    TextFile& number = open_input(std::string("12\x1a"
                                              "3\r\n",
        6));
    EXPECT_EQ(text_read_number(number), 12);
    EXPECT_EQ(io_error_take(), 0);
    text_skip_line(number);
    EXPECT_EQ(text_read_char(number), 26);
}

TEST_F(TextFileTest, PhysicalEndReturnsTheEndMarkWithoutMoving)
{
    TextFile& file = open_input("q");
    EXPECT_EQ(text_read_char(file), 'q');
    EXPECT_TRUE(text_at_end(file));
    EXPECT_EQ(text_read_char(file), 26);
    EXPECT_EQ(text_read_char(file), 26);
    EXPECT_EQ(text_read_number(file), 0);
    EXPECT_EQ(io_error_take(), 0);

    TextFile& empty = open_input("");
    EXPECT_TRUE(text_at_end(empty));
    EXPECT_EQ(text_read_char(empty), 26);
}

TEST_F(TextFileTest, NumberTokens)
{
    struct Case {
        std::string bytes;
        int32_t first;
        uint16_t error;
    };
    const Case cases[] = {
        {"  -7x", 0, platform::INVALID_NUMBER},
        {" \r\n\t \r\n", 0, 0},
        {std::string("\t\x01\0 +5", 6), 5, 0},
        {"$ff", 255, 0},
        {"12abc", 0, platform::INVALID_NUMBER},
        {"2147483648", 0, platform::INVALID_NUMBER},
        {"\xff", 0, platform::INVALID_NUMBER},
        {std::string(31, '0') + "9", 9, 0},
    };
    for (const Case& test : cases) {
        TextFile& file = open_input(test.bytes);
        EXPECT_EQ(text_read_number(file), test.first) << test.bytes;
        EXPECT_EQ(io_error_take(), test.error) << test.bytes;
        text_close(file);
    }
}

TEST_F(TextFileTest, TokensAreCutAfter32Bytes)
{
    // Forty digits: the first 32 overflow (106), the last eight are the next token.
    TextFile& file = open_input(std::string(40, '1') + " 5");
    EXPECT_EQ(text_read_number(file), 0);
    EXPECT_EQ(io_error_take(), platform::INVALID_NUMBER);
    EXPECT_EQ(text_read_number(file), 11111111);
    EXPECT_EQ(text_read_number(file), 5);

    TextFile& zeros = open_input(std::string(32, '0') + "7");
    EXPECT_EQ(text_read_number(zeros), 0);
    EXPECT_EQ(text_read_number(zeros), 7);
    EXPECT_EQ(io_error_take(), 0);
}

TEST_F(TextFileTest, PendingCodeSuppressesReadsAndWrites)
{
    TextFile& file = open_input("12 abc\r\nrest");
    io_error_set(77);
    EXPECT_EQ(text_read_char(file), 26);
    EXPECT_EQ(text_of(text_read_string(file)), "");
    EXPECT_EQ(text_read_number(file), 0);
    text_skip_line(file);
    EXPECT_TRUE(text_at_end(file));
    EXPECT_EQ(io_error_take(), 77);
    // Nothing moved while the code was pending.
    EXPECT_EQ(text_read_number(file), 12);

    TextFile output;
    text_assign(output, view_of(m_directory.at("out")));
    text_create(output);
    io_error_set(78);
    text_write_string(output, "lost");
    text_write_char(output, 'x');
    text_write_number(output, 5);
    text_write_line_end(output);
    EXPECT_EQ(io_error_take(), 78);
    text_write_string(output, "kept");
    text_close(output);
    EXPECT_EQ(m_directory.read("out"), "kept");
}

TEST_F(TextFileTest, OpensAndClosesKeepOrReplaceTheCode)
{
    m_directory.write("there", "x");
    TextFile file;
    text_assign(file, view_of(m_directory.at("there")));

    io_error_set(7);
    text_open_read(file);  // succeeds: the old code stays
    EXPECT_EQ(file.m_state, TextFileState::input);
    EXPECT_EQ(io_error_take(), 7);

    io_error_set(7);
    text_assign(file, view_of(m_directory.at("missing")));
    text_open_read(file);
    EXPECT_EQ(file.m_state, TextFileState::closed);
    EXPECT_EQ(io_error_take(), 2);

    io_error_set(7);
    text_close(file);  // never opened
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN);

    TextFile unassigned;
    text_open_read(unassigned);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_ASSIGNED);
    text_create(unassigned);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_ASSIGNED);
    EXPECT_EQ(unassigned.m_state, TextFileState::unassigned);
}

TEST_F(TextFileTest, CloseWritesTheBufferEvenWithACodePending)
{
    TextFile& file = create_output();
    text_write_string(file, "abc");
    text_write_line_end(file);
    EXPECT_EQ(m_directory.read("written"), "");  // a disk file waits for the close
    io_error_set(9);
    text_close(file);
    EXPECT_EQ(io_error_take(), 9);
    EXPECT_EQ(m_directory.read("written"), "abc\r\n");
}

TEST_F(TextFileTest, WrongStateCodes)
{
    m_directory.write("input", "abc");
    TextFile closed;
    text_assign(closed, view_of(m_directory.at("input")));
    EXPECT_EQ(text_read_char(closed), 26);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_INPUT);
    EXPECT_EQ(text_of(text_read_string(closed)), "");
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_INPUT);
    EXPECT_TRUE(text_at_end(closed));
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_INPUT);
    text_skip_line(closed);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_INPUT);
    EXPECT_EQ(text_read_number(closed), 0);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_INPUT);
    text_write_char(closed, 'x');
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_OUTPUT);

    text_open_read(closed);
    text_write_string(closed, "x");
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_OUTPUT);
    text_write_line_end(closed);
    EXPECT_EQ(io_error_take(), platform::FILE_NOT_OPEN_FOR_OUTPUT);
    text_close(closed);
    EXPECT_EQ(io_error_take(), 0);
    EXPECT_EQ(m_directory.read("input"), "abc");
}

TEST_F(TextFileTest, WritesFieldsAndLineEnds)
{
    TextFile& file = create_output();
    text_write_char(file, 'x', 3);
    text_write_string(file, "ab", 1);
    text_write_number(file, -42, 5);
    text_write_number(file, 0);
    text_write_line_end(file);
    // Longer than one buffer: written out as the buffer fills, nothing lost at the seams.
    std::string long_text(300, 'w');
    text_write_string(file, view_of(long_text.substr(0, 255)));
    text_write_string(file, view_of(long_text.substr(255)));
    text_close(file);
    EXPECT_EQ(io_error_take(), 0);
    EXPECT_EQ(m_directory.read("written"), "  xab  -420\r\n" + long_text);
}

TEST_F(TextFileTest, AppendingCutsTheEndMark)
{
    struct Case {
        std::string before;
        std::string after;
    };
    std::string early_mark = std::string("ab\x1a", 3) + std::string(200, 'c');
    const Case cases[] = {
        {std::string("x\x1ay", 3), "x+"},
        {std::string("x\x1a\x1ay\x1a", 5), "x+"},
        {"plain", "plain+"},
        {"", "+"},
        // Only the last 128 bytes are looked at.
        {early_mark, early_mark + "+"},
    };
    for (const Case& test : cases) {
        m_directory.write("log", test.before);
        text_assign(m_file, view_of(m_directory.at("log")));
        text_open_append(m_file);
        text_write_char(m_file, '+');
        text_close(m_file);
        EXPECT_EQ(io_error_take(), 0);
        EXPECT_EQ(m_directory.read("log"), test.after) << test.before;
    }

    text_assign(m_file, view_of(m_directory.at("none")));
    text_open_append(m_file);
    EXPECT_EQ(io_error_take(), 2);
    EXPECT_FALSE(m_directory.exists("none"));
}

// --- platform failures through the system-call table -----------------------------------------

ssize_t write_half(int fd, const void* buffer, size_t count)
{
    return ::write(fd, buffer, count > 1 ? count / 2 : count);
}
ssize_t write_once_then_full(int fd, const void* buffer, size_t count)
{
    static bool first = true;
    if (first) {
        first = false;
        return ::write(fd, buffer, count / 2);
    }
    errno = ENOSPC;
    return -1;
}
ssize_t write_no_space(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}
ssize_t write_io_error(int, const void*, size_t)
{
    errno = EIO;
    return -1;
}
ssize_t write_nothing(int, const void*, size_t) { return 0; }
ssize_t read_io_error(int, void*, size_t)
{
    errno = EIO;
    return -1;
}
int close_io_error(int fd)
{
    ::close(fd);
    errno = EIO;
    return -1;
}

TEST_F(TextFileTest, WriteFailuresBecomeCodes)
{
    struct Case {
        const char* what;
        ssize_t (*write)(int, const void*, size_t);
        uint16_t code;
    };
    // write_half keeps going until all is out: no failure at all.
    const Case cases[] = {
        {"partial writes", write_half, 0},
        {"short then full", write_once_then_full, platform::DISK_FULL},
        {"no space", write_no_space, platform::DISK_FULL},
        {"io error", write_io_error, 154},
        {"writes nothing", write_nothing, platform::DISK_FULL},
    };
    for (const Case& test : cases) {
        TextFile& file = create_output();
        g_linux_syscalls.write = test.write;
        text_write_string(file, view_of(std::string(100, 'a')));
        text_write_string(file, view_of(std::string(100, 'b')));  // fills the buffer once
        uint16_t after_full_buffer = io_error_take();
        text_write_string(file, "c");
        text_close(file);
        g_linux_syscalls = LINUX_REAL_SYSCALLS;
        EXPECT_EQ(after_full_buffer, test.code) << test.what;
        if (test.code == 0) {
            EXPECT_EQ(io_error_take(), 0);
            EXPECT_EQ(m_directory.read("written"), std::string(100, 'a') + std::string(100, 'b') + "c");
        } else {
            // The failed buffer counts as written out: the rest still goes out at the close.
            EXPECT_EQ(io_error_take(), test.code) << test.what;
        }
    }
}

TEST_F(TextFileTest, CloseAndReadFailuresBecomeCodes)
{
    TextFile& file = create_output();
    text_write_string(file, "abc");
    g_linux_syscalls.close = close_io_error;
    text_close(file);
    g_linux_syscalls = LINUX_REAL_SYSCALLS;
    EXPECT_EQ(file.m_state, TextFileState::closed);
    EXPECT_EQ(io_error_take(), 154);
    EXPECT_EQ(m_directory.read("written"), "abc");

    TextFile& input = open_input("data");
    linux_read_ahead_reset();
    g_linux_syscalls.read = read_io_error;
    EXPECT_EQ(text_read_char(input), 26);
    EXPECT_EQ(io_error_take(), 154);
    EXPECT_TRUE(text_at_end(input));
    EXPECT_EQ(io_error_take(), 154);
    g_linux_syscalls = LINUX_REAL_SYSCALLS;
    EXPECT_EQ(text_read_char(input), 'd');
}

}  // namespace
