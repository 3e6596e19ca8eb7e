// The job's run folder as its helper lays it out (modes, owners, what of the programs is
// copied), removes it, and the core each job is pinned to.
#include "judge/job_helpers/run_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RunFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("run_folder_test_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "root");
        fs::create_directories(m_folder / "programs" / "lib" / "deep");
        write("programs/shop.sh", "#!/bin/sh\n", 0755);
        write("programs/data.txt", "data", 0644);
        write("programs/setid", "x", 04755);
        write("programs/lib/deep/module.py", "pass", 0640);
        fs::permissions(path("programs/lib"), fs::perms(0555));
        write("outside", "keep me", 0644);
        fs::create_symlink(path("outside"), path("programs/link"));
        mkfifo(path("programs/pipe").c_str(), 0644);
    }
    void TearDown() override
    {
        fs::permissions(path("programs/lib"), fs::perms(0755));
        fs::remove_all(m_folder);
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    void write(const std::string& name, const std::string& bytes, mode_t mode) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        chmod(path(name).c_str(), mode);
    }

    struct stat look(const std::string& name) const
    {
        struct stat status {};
        EXPECT_EQ(lstat(path(name).c_str(), &status), 0) << name;
        return status;
    }

    fs::path m_folder;
};

TEST_F(RunFolderTest, TheProgramsAreCopiedForTheJudgeAlone)
{
    std::string why;
    ASSERT_TRUE(job_helpers::make_run_folder(path("root"), path("programs"), std::nullopt, "", why)) << why;
    // Each copy keeps its owner's permissions only, never a set-id bit; links stay links.
    const struct {
        const char* name;
        mode_t mode;
    } modes[] = {
        {"root", 040711},
        {"root/run", 040700},
        {"root/run/program", 040700},
        {"root/run/program/shop.sh", 0100700},
        {"root/run/program/data.txt", 0100600},
        {"root/run/program/setid", 0100700},
        {"root/run/program/lib", 040500},
        {"root/run/program/lib/deep", 040700},
        {"root/run/program/lib/deep/module.py", 0100600},
    };
    for (const auto& expected : modes)
        EXPECT_EQ(look(expected.name).st_mode, expected.mode) << expected.name;
    EXPECT_EQ(fs::read_symlink(path("root/run/program/link")), path("outside"));
    std::ifstream copy(path("root/run/program/lib/deep/module.py"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "pass");
    // A pipe (or a device) is no program: left out.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("root/run/program/pipe"))));
    EXPECT_FALSE(fs::exists(path("root/run/Hourvane.Txt")));

    // Removed whole; what a link named stays.
    ASSERT_TRUE(job_helpers::remove_run_folder(path("root"), why)) << why;
    EXPECT_FALSE(fs::exists(path("root/run")));
    EXPECT_TRUE(fs::exists(path("root")));
    EXPECT_TRUE(fs::exists(path("outside")));
}

TEST_F(RunFolderTest, WithAUserOfItsOwnTheGroupIsGivenTheProgramsToReadAndRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving files to another group needs root";
    const gid_t group = 2100000999;
    std::string why;
    ASSERT_TRUE(job_helpers::make_run_folder(path("root"), path("programs"), group, "2100000999", why)) << why;
    const struct {
        const char* name;
        mode_t mode;
    } modes[] = {
        {"root/run", 041770},
        {"root/run/program", 040750},
        {"root/run/program/shop.sh", 0100750},
        {"root/run/program/data.txt", 0100640},
        {"root/run/program/setid", 0100750},
        {"root/run/program/lib", 040750},
        {"root/run/program/lib/deep/module.py", 0100640},
    };
    for (const auto& expected : modes) {
        struct stat status = look(expected.name);
        EXPECT_EQ(status.st_mode, expected.mode) << expected.name;
        EXPECT_EQ(status.st_uid, 0u) << expected.name;
        EXPECT_EQ(status.st_gid, group) << expected.name;
    }
    // The link itself changes hands, not what it names.
    EXPECT_EQ(look("root/run/program/link").st_gid, group);
    EXPECT_EQ(look("outside").st_gid, getegid());
    // The run log the runner keeps is root's own, which the user may read.
    struct stat log = look("root/run/Hourvane.Txt");
    EXPECT_EQ(log.st_mode, 0100644u);
    EXPECT_EQ(log.st_uid, 0u);
    EXPECT_EQ(log.st_gid, getegid());
    EXPECT_EQ(log.st_size, 0);
    EXPECT_EQ(look("root").st_mode, 040711u);
}

TEST_F(RunFolderTest, ARunFolderThatCannotBeMadeIsSaidAsTheJobSaysIt)
{
    std::string why;
    fs::create_directories(path("root/run"));
    EXPECT_FALSE(job_helpers::make_run_folder(path("root"), path("programs"), std::nullopt, "", why));
    EXPECT_EQ(why, "cannot make the run folder " + path("root/run"));
    // No programs to copy is no failure: the runner says that it cannot start them.
    fs::remove_all(path("root/run"));
    EXPECT_TRUE(job_helpers::make_run_folder(path("root"), path("none"), std::nullopt, "", why)) << why;
    EXPECT_TRUE(fs::is_empty(path("root/run/program")));
}

// The cores the children took, in order: each a process of its own, holding its lock until all
// have taken theirs.
std::vector<int> pinned_cores(const std::vector<int>& slots)
{
    std::vector<int> cores;
    int done[2];
    if (pipe(done) != 0)
        return cores;
    std::vector<std::pair<pid_t, int>> children;
    for (int slot : slots) {
        int told[2];
        if (pipe(told) != 0)
            break;
        pid_t child = fork();
        if (child == 0) {
            close(told[0]);
            close(done[1]);
            cpu_set_t before;
            CPU_ZERO(&before);
            sched_getaffinity(0, sizeof before, &before);
            int core = job_helpers::take_core(slot);
            // The job itself stays where it was: only its programs go to the core.
            cpu_set_t now;
            CPU_ZERO(&now);
            bool unmoved = sched_getaffinity(0, sizeof now, &now) == 0 && CPU_EQUAL(&now, &before);
            int said = unmoved ? core : -2;
            if (write(told[1], &said, sizeof said) != sizeof said)
                _exit(1);
            char ignored;
            // Held until the test has them all.
            while (read(done[0], &ignored, 1) > 0) {}
            _exit(0);
        }
        close(told[1]);
        int core = -3;
        if (read(told[0], &core, sizeof core) != sizeof core)
            core = -4;
        close(told[0]);
        cores.push_back(core);
        children.emplace_back(child, 0);
    }
    close(done[0]);
    close(done[1]);
    for (auto& [child, status] : children)
        waitpid(child, &status, 0);
    return cores;
}

TEST_F(RunFolderTest, EachJobTakesTheFirstFreeCoreFromItsSlotAndStaysUnpinnedItself)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> usable;
    for (int core = 0; core < CPU_SETSIZE && usable.size() < 3; ++core)
        if (CPU_ISSET(core, &allowed))
            usable.push_back(core);
    if (usable.size() < 3)
        GTEST_SKIP() << "needs three cores";
    const std::string cores
        = std::to_string(usable[0]) + " " + std::to_string(usable[1]) + " " + std::to_string(usable[2]);
    setenv("HOURVANE_JUDGE_CORES", cores.c_str(), 1);
    setenv("HOURVANE_JUDGE_LOCKS", path("locks").c_str(), 1);
    // Slot 2 starts at the second core; slot 1 at the first; the next slot 2 finds both of
    // its first choices held and goes round to the third; with all three held, the slot's own.
    EXPECT_EQ(pinned_cores({2, 1, 2, 1}), (std::vector<int>{usable[1], usable[0], usable[2], usable[0]}));
    EXPECT_TRUE(fs::is_directory(path("locks/cores")));
    // A lock folder that is a link is not used: no lock is taken through it.
    fs::create_directories(path("elsewhere/cores"));
    fs::create_directories(path("linked"));
    fs::create_symlink(path("elsewhere/cores"), path("linked/cores"));
    setenv("HOURVANE_JUDGE_LOCKS", path("linked").c_str(), 1);
    EXPECT_EQ(pinned_cores({2, 2}), (std::vector<int>{usable[1], usable[1]}));
    EXPECT_TRUE(fs::is_empty(path("elsewhere/cores")));
    unsetenv("HOURVANE_JUDGE_CORES");
    unsetenv("HOURVANE_JUDGE_LOCKS");
}

}  // namespace
