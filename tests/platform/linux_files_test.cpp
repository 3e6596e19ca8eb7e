// The Linux file services: DOS names, read-only files, error codes and long names.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/diagnostic.h"
#include "common/file_anew.h"
#include "common/text_file.h"
#include "platform/files.h"
#include "platform/linux/files/linux_file_names.h"
#include "platform/linux/linux_syscalls.h"
#include "tests/support/program_runner.h"

namespace {

using testing_support::TempDirectory;

StringView view_of(const std::string& text) { return StringView(text.data(), static_cast<uint16_t>(text.size())); }

class LinuxFilesTest : public testing::Test {
protected:
    void TearDown() override
    {
        g_linux_syscalls = LINUX_REAL_SYSCALLS;
        linux_read_ahead_reset();
    }

    // Opens name for reading and returns its bytes, or the failure code as "error N".
    std::string read_via_open(const std::string& name)
    {
        platform::FileHandle handle = 0;
        if (uint16_t code = platform::file_open(name.c_str(), platform::Access::read_only, &handle))
            return "error " + std::to_string(code);
        std::string bytes;
        char buffer[64];
        uint16_t got = 0;
        while (platform::file_read(handle, buffer, sizeof buffer, &got) == 0 && got > 0)
            bytes.append(buffer, got);
        platform::file_close(handle);
        return bytes;
    }

    uint16_t create_with(const std::string& name, const std::string& bytes)
    {
        platform::FileHandle handle = 0;
        if (uint16_t code = platform::file_create(name.c_str(), &handle))
            return code;
        uint16_t written = 0;
        platform::file_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &written);
        return platform::file_close(handle);
    }

    TempDirectory m_directory;
};

TEST_F(LinuxFilesTest, BackslashIsTheDirectorySeparator)
{
    m_directory.write("ans/sub/task.r1", "deep");
    EXPECT_EQ(read_via_open(m_directory.path() + "\\ans\\sub\\task.r1"), "deep");
    EXPECT_EQ(create_with(m_directory.path() + "\\ans\\new", "n"), 0);
    EXPECT_EQ(m_directory.read("ans/new"), "n");
    // Nothing else changes: a forward slash stays one, other characters stay as they are.
    m_directory.write("a:b*c", "odd");
    EXPECT_EQ(read_via_open(m_directory.at("a:b*c")), "odd");
}

TEST_F(LinuxFilesTest, ExistingNamesAreFoundIgnoringCase)
{
    m_directory.write("ans/profit.r1", "answer");
    m_directory.write("profit.dat", "table");
    std::string base = m_directory.path() + "/";
    EXPECT_EQ(read_via_open(base + "ans\\PROFIT.R1"), "answer");
    EXPECT_EQ(read_via_open(base + "ANS\\Profit.r1"), "answer");
    EXPECT_EQ(read_via_open(base + "PROFIT.DAT"), "table");

    // The name as given wins; otherwise the first match in byte order.
    m_directory.write("Both", "upper");
    m_directory.write("both", "lower");
    m_directory.write("BOTH", "capitals");
    EXPECT_EQ(read_via_open(base + "both"), "lower");
    EXPECT_EQ(read_via_open(base + "bOTH"), "capitals");

    // Creating replaces a case-insensitive match, else creates the name as given.
    EXPECT_EQ(create_with(base + "Profit.Dat", "new table"), 0);
    EXPECT_EQ(m_directory.read("profit.dat"), "new table");
    EXPECT_FALSE(m_directory.exists("Profit.Dat"));
    EXPECT_EQ(create_with(base + "ANS\\New.R2", "made"), 0);
    EXPECT_EQ(m_directory.read("ans/New.R2"), "made");

    char path[4096];
    ASSERT_EQ(
        linux_resolve_name((base + "Ans\\Missing\\X").c_str(), platform::NameLookup::any_case, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), base + "ans/Missing/X");
    // Each lookup looks at the folders as they are now: a spelling made since is found.
    m_directory.write("ans/missing/x", "made since");
    ASSERT_EQ(
        linux_resolve_name((base + "Ans\\Missing\\X").c_str(), platform::NameLookup::any_case, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), base + "ans/missing/x");
    EXPECT_EQ(
        linux_resolve_name((base + "ans").c_str(), platform::NameLookup::any_case, path, base.size()), ENAMETOOLONG);
}

TEST_F(LinuxFilesTest, EveryCaseVariantIsSearchedUntilTheNameIsFound)
{
    // A tree with case variants at several levels; each name is found where some reading of
    // it ignoring case leads, the exact spelling tried first, a dead end undone.
    const char* files[] = {
        "ans/tao/other",
        "ans/TAO/x.r7",
        "ans/Tao/y.r1",
        "ans/tao/y.r1",
        "Deep/a/B/leaf",
        "deep/A/b/none",
        "deep/A/c/leaf2",
        "DEEP/a/C/Leaf3",
        "file.r1",
        "FILE.R1",
    };
    for (const char* file : files)
        m_directory.write(file, file);
    const std::pair<const char*, const char*> cases[] = {
        // The exact folder "tao" holds no x.r7: "TAO" does.
        {"ans\\tao\\x.r7", "ans/TAO/x.r7"},
        {"ANS\\TAO\\X.R7", "ans/TAO/x.r7"},
        // The exact spelling first at each level where it leads somewhere.
        {"ans\\tao\\y.r1", "ans/tao/y.r1"},
        {"ans\\TAO\\y.r1", "ans/Tao/y.r1"},
        // Byte order among the other spellings: "Deep" before "deep"; only "Deep" leads to leaf.
        {"deep\\a\\b\\leaf", "Deep/a/B/leaf"},
        {"deep\\a\\c\\LEAF2", "deep/A/c/leaf2"},
        {"deep\\a\\c\\leaf3", "DEEP/a/C/Leaf3"},
        {"File.r1", "FILE.R1"},
        {"file.r1", "file.r1"},
    };
    std::string base = m_directory.path() + "/";
    for (const auto& [name, found] : cases)
        EXPECT_EQ(read_via_open(base + name), found) << name;
    // Nothing that exists: the name as far as it is found, the rest as given.
    char path[4096];
    ASSERT_EQ(
        linux_resolve_name((base + "ANS\\tao\\z.r9").c_str(), platform::NameLookup::any_case, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), base + "ans/tao/z.r9");
    // Relative names too.
    testing_support::WorkingDirectory inside(m_directory.path());
    EXPECT_EQ(read_via_open("ans\\tao\\X.r7"), "ans/TAO/x.r7");
}

TEST_F(LinuxFilesTest, AFileWrittenAnewGoesThroughATemporaryFileBesideWhereItsNameLeads)
{
    // Two folders of one name in other cases; the name given is neither spelling. The file is
    // found in "Reports" (byte order), and its temporary file is made beside it there, however
    // the temporary name alone would be found: the stale one in "reports" is no business of it.
    m_directory.write("Reports/run.txt", "old");
    m_directory.write("reports/run.$$$", "stale");
    std::string base = m_directory.path() + "/";
    const struct {
        const char* name;
        const char* written;
    } cases[] = {
        {"REPORTS\\run.txt", "Reports/run.txt"},
        {"REPORTS\\RUN.TXT", "Reports/run.txt"},
        // Not there yet: made where the lookup leads, the folder's first spelling.
        {"REPORTS\\New.Txt", "Reports/New.Txt"},
    };
    for (const auto& test : cases) {
        TextFile file;
        std::string name = base + test.name;
        text_assign(file, view_of(name));
        text_create_anew(file, view_of(name), platform::NameLookup::any_case);
        text_write_string(file, view_of(std::string("new ") + test.name));
        EXPECT_EQ(text_commit_anew(file), 0) << test.name;
        EXPECT_EQ(m_directory.read(test.written), std::string("new ") + test.name);
        EXPECT_FALSE(m_directory.exists("Reports/run.$$$")) << test.name;
        EXPECT_FALSE(m_directory.exists("Reports/New.$$$")) << test.name;
        EXPECT_EQ(m_directory.read("reports/run.$$$"), "stale") << test.name;
    }
    EXPECT_FALSE(m_directory.exists("reports/run.txt"));
    EXPECT_FALSE(m_directory.exists("reports/New.Txt"));
}

TEST_F(LinuxFilesTest, ReadOnlyFilesRefuseWritingAlsoAsRoot)
{
    m_directory.write("locked", "keep");
    m_directory.write("source", "new");
    chmod(m_directory.at("locked").c_str(), 0444);
    std::string locked = m_directory.at("locked");
    platform::FileHandle handle = 0;
    EXPECT_EQ(platform::file_open(locked.c_str(), platform::Access::read_write, &handle), 5);
    EXPECT_EQ(platform::file_create(locked.c_str(), &handle), 5);
    EXPECT_EQ(platform::file_rename(m_directory.at("source").c_str(), locked.c_str()), 5);
    EXPECT_EQ(read_via_open(locked), "keep");
    EXPECT_TRUE(m_directory.exists("source"));

    TextFile file;
    text_assign(file, view_of(locked));
    io_error_take();
    text_open_append(file);
    EXPECT_EQ(io_error_take(), 5);
    text_create(file);
    EXPECT_EQ(io_error_take(), 5);
    EXPECT_EQ(m_directory.read("locked"), "keep");

    // Write permission for anybody at all makes it writable.
    chmod(locked.c_str(), 0004 | 0002);
    EXPECT_EQ(create_with(locked, "w"), 0);
}

TEST_F(LinuxFilesTest, DirectoriesAreNoFiles)
{
    m_directory.write("folder/inside", "x");
    std::string folder = m_directory.at("folder");
    platform::FileHandle handle = 0;
    EXPECT_EQ(platform::file_open(folder.c_str(), platform::Access::read_only, &handle), 5);
    EXPECT_EQ(platform::file_open(folder.c_str(), platform::Access::read_write, &handle), 5);
    EXPECT_EQ(platform::file_create(folder.c_str(), &handle), 5);
    EXPECT_EQ(m_directory.read("folder/inside"), "x");
}

TEST_F(LinuxFilesTest, MissingFilesAndDirectories)
{
    m_directory.write("plain", "x");
    struct Case {
        std::string name;
        uint16_t code;
    };
    const Case cases[] = {
        {"absent", 2},
        {"no_dir/absent", 3},
        {"no_dir/deeper/absent", 3},
        {"plain/absent", 3},
    };
    for (const Case& test : cases) {
        platform::FileHandle handle = 0;
        std::string path = m_directory.at(test.name);
        EXPECT_EQ(platform::file_open(path.c_str(), platform::Access::read_only, &handle), test.code) << test.name;
        EXPECT_EQ(platform::file_open(path.c_str(), platform::Access::read_write, &handle), test.code) << test.name;
        if (test.code == 3) {
            EXPECT_EQ(platform::file_create(path.c_str(), &handle), 3) << test.name;
        }
    }
}

int g_open_errno = 0;
int open_failing(const char*, int, mode_t)
{
    errno = g_open_errno;
    return -1;
}

TEST_F(LinuxFilesTest, ErrorsMapToCodes)
{
    const std::pair<int, uint16_t> cases[] = {
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {ETXTBSY, 5},
        {EBADF, 6},
        {EXDEV, 17},
        {ENOSPC, 101},
        {EDQUOT, 101},
        {EFBIG, 101},
        {EROFS, 150},
        {EIO, 154},
        {ENAMETOOLONG, 3},
        {ENOTDIR, 3},
        // The open follows no link: one found there appeared after the links were looked at.
        {ELOOP, 5},
        // No DOS code stands for these: never read as the DOS codes of their numbers.
        {ENETDOWN, 120},
        {EISCONN, 120},
        {EAGAIN, 120},
        {EINVAL, 120},
        {ENOLINK, 120},
        {ENOTRECOVERABLE, 120},
    };
    std::string name = m_directory.at("file");
    m_directory.write("file", "x");
    for (const auto& [error, code] : cases) {
        g_open_errno = error;
        g_linux_syscalls.open = open_failing;
        platform::FileHandle handle = 0;
        EXPECT_EQ(platform::file_open(name.c_str(), platform::Access::read_only, &handle), code) << error;
        EXPECT_EQ(platform::file_create(name.c_str(), &handle), code) << error;
        g_linux_syscalls = LINUX_REAL_SYSCALLS;
    }
}

TEST_F(LinuxFilesTest, AnErrnoWithoutACodeIsNamedInTheWords)
{
    m_directory.write("file", "x");
    TextFile file;
    text_assign(file, StringView::of_terminated(m_directory.at("file").c_str()));
    g_open_errno = ENETDOWN;
    g_linux_syscalls.open = open_failing;
    text_open_read(file);
    g_linux_syscalls = LINUX_REAL_SYSCALLS;
    uint16_t code = io_error_take();
    ASSERT_EQ(code, platform::SYSTEM_ERROR);
    DiagnosticLine line("scorer");
    line.add_code(code);
    EXPECT_EQ(std::string(line.m_bytes, line.m_length),
        "scorer: system error, errno " + std::to_string(ENETDOWN) + ": " + strerror(ENETDOWN) + " (120)");
}

TEST_F(LinuxFilesTest, NamesKeep255CharactersAndLongerOpenNothing)
{
    std::string prefix = m_directory.path() + "/";
    ASSERT_LT(prefix.size(), 200u);
    std::string name = prefix + std::string(255 - prefix.size(), 'n');
    ASSERT_EQ(name.size(), 255u);
    m_directory.write(name.substr(prefix.size()), "long");

    TextFile file;
    io_error_take();
    text_assign(file, view_of(name));
    text_open_read(file);
    ASSERT_EQ(io_error_take(), 0);
    EXPECT_EQ(text_read_char(file), 'l');
    text_close(file);

    // A 256th character would cut the name into the 255-character file's: every open refuses
    // it with 3, and the file is left as it was.
    text_assign(file, view_of(name + "X"));
    for (void (*open)(TextFile&) : {text_open_read, text_create, text_open_append}) {
        open(file);
        EXPECT_EQ(io_error_take(), 3);
        EXPECT_EQ(file.m_state, TextFileState::closed);
    }
    EXPECT_EQ(m_directory.read(name.substr(prefix.size())), "long");

    // A name ends early at a NUL.
    text_assign(file, view_of(name + std::string("\0tail", 5)));
    text_open_read(file);
    EXPECT_EQ(io_error_take(), 0);
    text_close(file);
}

TEST_F(LinuxFilesTest, StandardOutputKind)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::string disk_name = m_directory.at("disk");
    int disk = open(disk_name.c_str(), O_WRONLY | O_CREAT, 0644);

    EXPECT_TRUE(platform::file_is_device(static_cast<platform::FileHandle>(terminal)));
    EXPECT_FALSE(platform::file_is_device(static_cast<platform::FileHandle>(pipe_ends[1])));
    EXPECT_FALSE(platform::file_is_device(static_cast<platform::FileHandle>(disk)));

    // Output to a device goes out at every write; to a disk file (a pipe too) at the close.
    TextFile device;
    text_bind_standard(device, static_cast<platform::FileHandle>(terminal), true);
    text_write_string(device, "now");
    char echoed[8] = {};
    EXPECT_EQ(read(master, echoed, sizeof echoed), 3);
    EXPECT_EQ(std::string(echoed, 3), "now");

    TextFile piped;
    text_bind_standard(piped, static_cast<platform::FileHandle>(pipe_ends[1]), true);
    text_write_string(piped, "later");
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(pipe_ends[0], echoed, sizeof echoed), -1);
    text_close(piped);
    EXPECT_EQ(read(pipe_ends[0], echoed, sizeof echoed), 5);

    close(master);
    close(terminal);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(disk);
}

}  // namespace
