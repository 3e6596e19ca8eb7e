// The pieces of the box that a caller makes once for a slot of its own and hands to each run
// (HOURVANE_NETWORK_FD, HOURVANE_GROUP_NAME): each run joins or uses them only once it has seen
// that they hold nothing of the run before, one run at a time, and its program never holds
// them. The box's other tests run in a slot too (their slot. copies).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "judge/job_helpers/slot_pieces.h"
#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_runner_as_itself;
using testing_support::read_report;
using testing_support::RunResult;
using testing_support::TempDirectory;
using Report = std::map<std::string, std::string>;

// A slot as a judging job holds one: its network namespace handed down (no close-on-exec
// mark), its group's name, the group removed at the end.
class Slot {
public:
    Slot()
        : m_group(job_helpers::slot_group_name())
    {
        int made = job_helpers::make_slot_network();
        if (made >= 0) {
            m_network = fcntl(made, F_DUPFD, 10);
            close(made);
        }
        struct stat status = {};
        if (m_network >= 0 && fstat(m_network, &status) == 0)
            m_name = "net:[" + std::to_string(status.st_ino) + "]";
    }
    ~Slot()
    {
        job_helpers::remove_slot_group(m_group);
        if (m_network >= 0)
            close(m_network);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    bool made() const { return m_network >= 0; }
    int network() const { return m_network; }
    const std::string& network_name() const { return m_name; }
    std::vector<std::string> settings() const
    {
        return {"HOURVANE_NETWORK_FD=" + std::to_string(m_network), "HOURVANE_GROUP_NAME=" + m_group};
    }
    const std::string& group() const { return m_group; }

private:
    int m_network = -1;
    std::string m_group;
    std::string m_name;
};

RunResult run_in(const TempDirectory& directory, const std::vector<std::string>& arguments,
    std::vector<std::string> environment, const std::function<void(pid_t)>& meanwhile = nullptr)
{
    environment.push_back("HOURVANE_REPORT=run.rep");
    std::vector<std::string> words = {"2", CHILD};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_runner_as_itself(directory.path(), words, environment, meanwhile);
}

TEST(SlotBox, RunsJoinTheSlotsNetworkNamespaceOneAtATimeWithoutHoldingIt)
{
    Slot slot;
    if (!slot.made())
        GTEST_SKIP() << "no network namespace can be made here (not root)";
    TempDirectory first;
    TempDirectory beside;
    RunResult neighbour;
    RunResult joined
        = run_in(first, {"netns", "net.txt", "state", "state.txt", "sleep", "600"}, slot.settings(), [&](pid_t) {
              for (int wait = 0; wait < 1000 && first.read("net.txt").empty(); ++wait)
                  usleep(5000);
              neighbour = run_in(beside, {"netns", "net.txt"}, slot.settings());
          });
    ASSERT_EQ(joined.exit_status, 0) << joined.error;
    EXPECT_EQ(first.read("net.txt"), slot.network_name());
    EXPECT_EQ(first.read("state.txt").find("fd:" + std::to_string(slot.network()) + "\n"), std::string::npos)
        << first.read("state.txt");
    // The run beside it, given the same slot while the first holds it, has a namespace of its own.
    ASSERT_EQ(neighbour.exit_status, 0) << neighbour.error;
    EXPECT_NE(beside.read("net.txt"), slot.network_name());
    EXPECT_NE(beside.read("net.txt").rfind("net:[", 0), std::string::npos);

    // Once the first has ended, the next run joins it again; a descriptor that is no network
    // namespace is joined by none.
    int not_a_namespace = open("/dev/null", O_RDONLY);
    const struct {
        std::vector<std::string> m_settings;
        bool m_joins;
    } rows[] = {
        {slot.settings(), true},
        {{"HOURVANE_NETWORK_FD=" + std::to_string(not_a_namespace)}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        TempDirectory directory;
        RunResult result = run_in(directory, {"netns", "net.txt"}, row.m_settings);
        EXPECT_EQ(result.exit_status, 0) << result.error;
        EXPECT_EQ(read_report(directory, "run.rep")["status"], "OK");
        EXPECT_EQ(directory.read("net.txt") == slot.network_name(), row.m_joins) << directory.read("net.txt");
    }
    close(not_a_namespace);
}

// A TCP connection lingers in TIME_WAIT for a minute after its processes are gone: the next
// run finds the slot's namespace unclean and has one of its own, with no socket in it.
TEST(SlotBox, ASocketLeftInTheNamespaceGivesTheNextRunItsOwn)
{
    Slot slot;
    if (!slot.made())
        GTEST_SKIP() << "no network namespace can be made here (not root)";
    TempDirectory leaving;
    RunResult left = run_in(leaving, {"netns", "net.txt", "timewait", "4242", "left.txt"}, slot.settings());
    ASSERT_EQ(left.exit_status, 0) << left.error;
    ASSERT_EQ(leaving.read("left.txt"), "0");
    ASSERT_EQ(leaving.read("net.txt"), slot.network_name());
    TempDirectory next;
    RunResult after = run_in(next, {"netns", "net.txt", "copy", "/proc/net/tcp", "tcp.txt"}, slot.settings());
    ASSERT_EQ(after.exit_status, 0) << after.error;
    EXPECT_NE(next.read("net.txt"), slot.network_name());
    std::string table = next.read("tcp.txt");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1) << table;
}

// The group of the slot is used by each run with its counters reset: the next run's peak, CPU
// time and kills at the limit are its own.
TEST(SlotBox, TheSlotsGroupStartsEveryRunAnewAndGoesWithTheSlot)
{
    auto slot_holder = std::make_unique<Slot>();
    const Slot& slot = *slot_holder;
    std::vector<std::string> settings = {"HOURVANE_GROUP_NAME=" + slot.group(), "HOURVANE_MEMORY=65536"};
    TempDirectory heavy;
    RunResult first = run_in(heavy, {"busy", "300", "touch", "40", "touch", "200"}, settings);
    ASSERT_EQ(first.exit_status, 0) << first.error;
    Report used = read_report(heavy, "run.rep");
    if (used["memory-limit"] != "box")
        GTEST_SKIP() << "no group for the box here";
    ASSERT_EQ(used["oom-killed"], "1");
    ASSERT_GE(std::atof(used["time"].c_str()), 0.3);

    TempDirectory light;
    RunResult second = run_in(light, {"copy", "/proc/self/cgroup", "groups.txt"}, settings);
    ASSERT_EQ(second.exit_status, 0) << second.error;
    Report report = read_report(light, "run.rep");
    if (light.read("groups.txt").find(":memory:") == std::string::npos)
        GTEST_SKIP() << "a group is kept only in the v1 hierarchies, which are not here";
    EXPECT_NE(light.read("groups.txt").find("/" + slot.group() + "\n"), std::string::npos) << light.read("groups.txt");
    EXPECT_EQ(report["status"], "OK");
    EXPECT_EQ(report.count("oom-killed"), 0u);
    EXPECT_LT(std::atof(report["time"].c_str()), 0.2) << report["time"];
    EXPECT_LT(std::atol(report["max-memory"].c_str()), 30000) << report["max-memory"];
    EXPECT_EQ(report["memory-limit"], "box");

    // The group's folders, where the run's group file names them, are gone with the slot.
    std::vector<std::string> folders;
    std::istringstream groups(light.read("groups.txt"));
    for (std::string line; std::getline(groups, line);) {
        std::string controller = line.substr(line.find(':') + 1);
        controller = controller.substr(0, controller.find(':'));
        if (line.size() > slot.group().size() && line.substr(line.size() - slot.group().size()) == slot.group()
            && (controller == "memory" || controller == "cpuacct"))
            folders.push_back("/sys/fs/cgroup/" + controller + line.substr(line.rfind(':') + 1));
    }
    // Where the hierarchies are mounted as most systems mount them.
    for (auto folder = folders.begin(); folder != folders.end();) {
        std::string parent = folder->substr(0, folder->rfind('/'));
        folder = access(parent.c_str(), F_OK) == 0 ? folder + 1 : folders.erase(folder);
    }
    ASSERT_FALSE(folders.empty()) << light.read("groups.txt");
    for (const std::string& folder : folders)
        EXPECT_EQ(access(folder.c_str(), F_OK), 0) << folder;
    slot_holder.reset();
    for (const std::string& folder : folders)
        EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
}

}  // namespace
