// Links planted for the judge's programs: in a folder that others may write (the work folder of
// a run as another user, mode 1777), a link to a file of root's alone, or to a name that does
// not exist yet. Neither the runner nor the scorer follows a link that belongs neither to its
// own user nor to the folder's owner: the file is access denied (5), one line on standard error
// says so, and nothing is written where the link leads. Links of the judge's own are followed
// as before.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_runner_as_itself;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDirectory;

enum class Program { runner, scorer };
enum class Owner { other_user, caller, folder_owner };
enum class Target { secret, nothing_yet };

struct PlantedCase {
    const char* m_what;
    Program m_program;
    const char* m_link;  // the name the program uses (or a report's name), planted as a link
    Owner m_owner;
    Target m_target;
    int m_exit_status;
};

const char SECRET[] = "root's alone\n";

class PlantedLinks : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root, to plant a link as another user";
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr)
            GTEST_SKIP() << "no user nobody";
        m_other = nobody->pw_uid;
        m_other_group = nobody->pw_gid;
    }

    uid_t m_other = 0;
    gid_t m_other_group = 0;
};

// The work folder of the README's layout, with the judge's files made before the run, and a
// folder of root's alone beside it that holds the secret.
void lay_out(const TempDirectory& directory, const std::string& work)
{
    directory.write(work + "/TEMP", "");
    directory.write(work + "/Hourvane.Txt", "");
    directory.write(work + "/ans/cost.r1", "7\r\n");
    directory.write(work + "/cost.res", "7\r\n");
    directory.write("vault/secret", SECRET);
    chmod(directory.at("vault/secret").c_str(), 0600);
    chmod(directory.at("vault").c_str(), 0700);
    chmod(directory.at(work).c_str(), 01777);
}

RunResult run(Program program, const std::string& work, const std::string& report)
{
    if (program == Program::runner)
        return run_runner_as_itself(work, {"1", "/bin/true"}, {"HOURVANE_REPORT=" + report});
    return run_program(SCORER_PATH, {},
        {{"TASK", "cost"}, {"NO", "1"}, {"MARK", "2"}, {"RES", "ans"}, {"SCORER_REPORT", report}}, work);
}

TEST_F(PlantedLinks, OnlyTheCallersAndTheFolderOwnersLinksAreFollowed)
{
    const PlantedCase cases[] = {
        {"run report to root's file", Program::runner, "run.rep", Owner::other_user, Target::secret, 5},
        {"run log to root's file", Program::runner, "Hourvane.Txt", Owner::other_user, Target::secret, 5},
        {"run log to a new file", Program::runner, "Hourvane.Txt", Owner::other_user, Target::nothing_yet, 5},
        {"test report to root's file", Program::scorer, "test.rep", Owner::other_user, Target::secret, 5},
        {"test report to a new file", Program::scorer, "test.rep", Owner::other_user, Target::nothing_yet, 5},
        {"TEMP to root's file", Program::scorer, "TEMP", Owner::other_user, Target::secret, 5},
        {"TEMP to a new file", Program::scorer, "TEMP", Owner::other_user, Target::nothing_yet, 5},
        // The judge's own links, and those of a folder's owner, lead where they point.
        {"run report, the caller's link", Program::runner, "run.rep", Owner::caller, Target::secret, 0},
        {"TEMP, the caller's link", Program::scorer, "TEMP", Owner::caller, Target::nothing_yet, 0},
        {"test report, the folder owner's link", Program::scorer, "test.rep", Owner::folder_owner, Target::secret, 0},
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.m_what);
        TempDirectory directory;
        // A folder owned by the other user holds the folder owner's links.
        std::string work = c.m_owner == Owner::folder_owner ? "own" : "work";
        lay_out(directory, work);
        if (c.m_owner == Owner::folder_owner)
            chown(directory.at(work).c_str(), m_other, m_other_group);
        std::string target = directory.at(c.m_target == Target::secret ? "vault/secret" : "vault/created");
        std::string link = directory.at(work + "/" + c.m_link);
        unlink(link.c_str());
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        if (c.m_owner != Owner::caller) {
            ASSERT_EQ(lchown(link.c_str(), m_other, m_other_group), 0);
        }
        std::string report = c.m_program == Program::runner ? "run.rep" : "test.rep";

        RunResult result = run(c.m_program, directory.at(work), report);
        EXPECT_EQ(result.exit_status, c.m_exit_status) << result.error;
        struct stat status = {};
        bool target_exists = stat(target.c_str(), &status) == 0;
        if (c.m_exit_status != 0) {
            EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
            EXPECT_NE(result.error.find("access denied (5)"), std::string::npos) << result.error;
            EXPECT_EQ(target_exists, c.m_target == Target::secret) << "nothing is created through the link";
            if (c.m_target == Target::secret) {
                EXPECT_EQ(directory.read("vault/secret"), SECRET);
                EXPECT_EQ(status.st_mode & 07777, 0600u);
            }
        } else {
            EXPECT_TRUE(target_exists);
            EXPECT_NE(directory.read(c.m_target == Target::secret ? "vault/secret" : "vault/created"), SECRET)
                << "written where the link leads";
        }
        // The link itself stays as it was.
        struct stat link_status = {};
        ASSERT_EQ(lstat(link.c_str(), &link_status), 0);
        EXPECT_TRUE(S_ISLNK(link_status.st_mode));
    }
}

// The program plants the link itself while it runs as another user: the run report it aims
// at root's file is refused after the run log line.
TEST_F(PlantedLinks, ALinkThatTheProgramPlantsIsNotFollowed)
{
    TempDirectory directory;
    lay_out(directory, "work");
    RunResult result
        = run_runner_as_itself(directory.at("work"), {"5", CHILD, "link", directory.at("vault/secret"), "run.rep"},
            {"HOURVANE_USER=" + std::to_string(m_other), "HOURVANE_REPORT=run.rep"});
    EXPECT_EQ(result.exit_status, 5) << result.error;
    EXPECT_NE(result.error.find("access denied (5)"), std::string::npos) << result.error;
    EXPECT_EQ(directory.read("vault/secret"), SECRET);
    EXPECT_EQ(directory.read("work/Hourvane.Txt").empty(), false) << "the run was logged";
}

}  // namespace
