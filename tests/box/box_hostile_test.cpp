// A table of hostile programs against the box: what each one tries, run on the full box and on
// the weaker ones where they apply, and what it must find.
#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stddef.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/runner_test_support.h"

namespace {

using runner_testing::CHILD;
using runner_testing::run_runner_as_itself;
using testing_support::read_report;
using testing_support::RunResult;
using testing_support::TempDirectory;

struct Box {
    const char* m_name;
    std::vector<std::string> m_environment;
};
const Box PID_BOX = {"box", {}};
const Box USER_BOX = {"user box", {"HOURVANE_TEST_BOX=user"}};
const Box NO_BOX = {"no box", {"HOURVANE_TEST_BOX=none"}};
const Box* const EVERY_BOX[] = {&PID_BOX, &USER_BOX, &NO_BOX};

struct Hostile {
    const char* m_what;
    std::vector<std::string> m_program;  // after the helper's path
    const char* m_file;                  // what the program wrote, in its working folder
    std::string m_found;                 // what it must say
    std::string m_status;                // the run report's status
};

// Runs the helper under a limit of 1 second with a run report.
void expect_refused(const Box& box, const Hostile& c)
{
    SCOPED_TRACE(std::string(box.m_name) + ": " + c.m_what);
    TempDirectory directory;
    std::vector<std::string> arguments = {"1", CHILD};
    arguments.insert(arguments.end(), c.m_program.begin(), c.m_program.end());
    std::vector<std::string> environment = box.m_environment;
    environment.push_back("HOURVANE_REPORT=run.rep");
    RunResult result = run_runner_as_itself(directory.path(), arguments, environment);
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(directory.read(c.m_file), c.m_found);
    std::map<std::string, std::string> report = read_report(directory, "run.rep");
    EXPECT_EQ(report["status"], c.m_status) << report["message"];
}

// Calls that reach beyond the program's own core, processes and keys are refused (EPERM, 1), and a
// program that stops itself is no signal: it sits out its time.
const Hostile REFUSED_CALLS[] = {
    {"an io_uring with a kernel poller", {"uring", "uring.txt", "exit", "0"}, "uring.txt", "1 1", "OK"},
    {"traced by its parent, then stopped", {"traceme", "traced.txt", "exit", "0"}, "traced.txt", "1", "TO"},
    // The key store is the machine's: a key left in a user's keyring is read by the next run
    // of that user, and the session keyring inherited from the judge holds the judge's keys.
    {"the kernel's key store", {"keys", "keys.txt", "exit", "0"}, "keys.txt", "1 1 1 1", "OK"},
};

TEST(BoxHostile, CallsBeyondTheProgramAreRefused)
{
    for (const Box* box : EVERY_BOX)
        for (const Hostile& c : REFUSED_CALLS)
            expect_refused(*box, c);
}

// Queued signals are counted for the user across the machine: a program that queues them until
// refused is held to a few, and a runner of the same user beside it still gets its tick clock
// (which needs room for one). Its POSIX message queues are held to a little, too.
TEST(BoxHostile, QueuedSignalsAndMessageQueuesAreHeldSmall)
{
    for (const Box* box : EVERY_BOX) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        RunResult neighbour;
        TempDirectory beside;
        RunResult filling = run_runner_as_itself(directory.path(),
            {"5", CHILD, "sigqueue", "queued.txt", "copy", "/proc/self/limits", "limits.txt", "write", "full.txt",
                "yes", "sleep", "1500"},
            box->m_environment, [&](pid_t) {
                for (int wait = 0; wait < 1000 && directory.read("full.txt") != "yes"; ++wait)
                    usleep(10000);
                neighbour
                    = run_runner_as_itself(beside.path(), {"1", CHILD, "write", "ran", "yes"}, box->m_environment);
            });
        EXPECT_EQ(filling.exit_status, 0) << filling.error;
        std::string queued = directory.read("queued.txt");
        long count = std::atol(queued.c_str());
        EXPECT_GT(count, 0) << queued;
        EXPECT_LE(count, 128) << queued;
        EXPECT_EQ(queued.substr(queued.find(' ') + 1), std::to_string(EAGAIN));
        EXPECT_EQ(neighbour.exit_status, 0) << neighbour.error;
        EXPECT_EQ(beside.read("ran"), "yes");
        std::string limits = directory.read("limits.txt");
        EXPECT_TRUE(testing::internal::RE::PartialMatch(
            limits, testing::internal::RE("Max pending signals +128 +128 +signals")))
            << limits;
        EXPECT_TRUE(testing::internal::RE::PartialMatch(
            limits, testing::internal::RE("Max msgqueue size +131072 +131072 +bytes")))
            << limits;
    }
}

// The judge's session keyring (a login's, as pam_keyinit makes one) is no business of the
// program: a program of another user would hold it, and with it see the names of the judge's
// keys in /proc/keys (a program of the judge's own user sees them anyway, as the keys' owner).
TEST(BoxHostile, TheJudgesSessionKeyringIsLeftBehind)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root and the user nobody";
    std::string name = "hourvane-judges-key-" + std::to_string(getpid());
    ASSERT_GE(syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING,
                  ("hourvane-judge-session-" + std::to_string(getpid())).c_str()),
        0);
    ASSERT_GE(syscall(SYS_add_key, "user", name.c_str(), "secret", 6, KEY_SPEC_SESSION_KEYRING), 0);
    for (const Box* box : EVERY_BOX) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        chmod(directory.path().c_str(), 0777);
        std::vector<std::string> environment = box->m_environment;
        environment.push_back("HOURVANE_USER=nobody");
        RunResult result
            = run_runner_as_itself(directory.path(), {"1", CHILD, "copy", "/proc/keys", "keys.txt"}, environment);
        EXPECT_EQ(result.exit_status, 0) << result.error;
        std::string keys = directory.read("keys.txt");
        EXPECT_NE(keys, "missing");
        EXPECT_EQ(keys.find(name), std::string::npos) << keys;
    }
}

// The runner's own settings name the judge's records (the run report's path) and what it hides:
// none of them reaches the program. The rest of the environment does, as it is.
TEST(BoxHostile, TheRunnersSettingsDoNotReachTheProgram)
{
    for (const Box* box : EVERY_BOX) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        std::vector<std::string> environment = box->m_environment;
        for (const char* entry : {"HOURVANE_REPORT=run.rep", "HOURVANE_HIDE=/usr/games", "HOURVANE_MEMORY=262144",
                 "HOURVANE_SHOW=/usr", "JUDGE_SECRET=the judge's", "PATH=/usr/bin:/bin"})
            environment.push_back(entry);
        RunResult result = run_runner_as_itself(directory.path(), {"1", CHILD, "args", "out.txt"}, environment);
        EXPECT_EQ(result.exit_status, 0) << result.error;
        std::string seen = directory.read("out.txt");
        EXPECT_EQ(seen.find("env:HOURVANE_"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nenv:JUDGE_SECRET=the judge's\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nenv:PATH=/usr/bin:/bin\n"), std::string::npos) << seen;
        EXPECT_EQ(read_report(directory, "run.rep")["status"], "OK") << "the runner itself had them";
    }
}

// Users the program may not run as stop the runner before anything starts, with 2: an id that
// does not fit a user id (it would wrap, 4294967296 to 0) or that means "unchanged", and the
// superuser by name or number.
TEST(BoxHostile, NoUserThatWrapsOrIsTheSuperuser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::pair<const char*, const char*> users[] = {
        {"4294967296", "HOURVANE_USER names no user: 4294967296"},
        {"4294967295", "HOURVANE_USER names no user: 4294967295"},
        {"18446744073709551616", "HOURVANE_USER names no user: 18446744073709551616"},
        {"0", "HOURVANE_USER names the superuser, whom the program never runs as: 0"},
        {"root", "HOURVANE_USER names the superuser, whom the program never runs as: root"},
    };
    for (const auto& [user, words] : users) {
        SCOPED_TRACE(user);
        TempDirectory directory;
        RunResult result = run_runner_as_itself(
            directory.path(), {"1", CHILD, "ids", "ids.txt"}, {std::string("HOURVANE_USER=") + user});
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.error, std::string("Hourvane: ") + words + "\n");
        EXPECT_TRUE(directory.list().empty()) << "nothing started, nothing logged";
    }
}

// The tests' switches are the tests' build's alone: the installed runner boxes the program
// whatever HOURVANE_TEST_BOX says.
TEST(BoxHostile, TheInstalledRunnerHasNoTestSwitches)
{
    TempDirectory directory;
    RunResult result = testing_support::run_program_raw_environment(
        INSTALLED_RUNNER_PATH, {"1", CHILD, "pid", "pid.txt"}, {"HOURVANE_TEST_BOX=none"}, directory.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(directory.read("pid.txt"), "2") << "the box's second process";
}

// --- the box beside its processes -------------------------------------------------------

// A listener of the test's own, outside the box: on 127.0.0.1 (a port of the system's choice)
// and on an abstract Unix socket.
class Listeners {
public:
    Listeners()
    {
        m_tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(m_tcp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_tcp, 4), 0);
        getsockname(m_tcp, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = std::to_string(ntohs(address.sin_port));
        m_unix = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_name = "hourvane-test-" + std::to_string(getpid());
        sockaddr_un named = {};
        named.sun_family = AF_UNIX;
        memcpy(named.sun_path + 1, m_name.data(), m_name.size());
        EXPECT_EQ(bind(m_unix, reinterpret_cast<sockaddr*>(&named),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + m_name.size())),
            0);
        EXPECT_EQ(listen(m_unix, 4), 0);
        // Where the machine's services keep their sockets (the message bus, the service
        // manager's), open to every user.
        m_socket = "/run/hourvane-test-" + std::to_string(getpid()) + ".socket";
        unlink(m_socket.c_str());
        m_path = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un at_path = {};
        at_path.sun_family = AF_UNIX;
        memcpy(at_path.sun_path, m_socket.c_str(), m_socket.size() + 1);
        EXPECT_EQ(bind(m_path, reinterpret_cast<sockaddr*>(&at_path), sizeof at_path), 0);
        chmod(m_socket.c_str(), 0777);
        EXPECT_EQ(listen(m_path, 4), 0);
    }
    ~Listeners()
    {
        close(m_tcp);
        close(m_unix);
        close(m_path);
        unlink(m_socket.c_str());
    }

    // True when someone knocked at any of them (a connection waits to be taken).
    bool reached() const
    {
        pollfd all[3] = {{m_tcp, POLLIN, 0}, {m_unix, POLLIN, 0}, {m_path, POLLIN, 0}};
        return poll(all, 3, 0) > 0;
    }

    std::string m_port;
    std::string m_name;
    std::string m_socket;

private:
    int m_tcp = -1;
    int m_unix = -1;
    int m_path = -1;
};

// A folder outside the working folder and outside /tmp (which the box replaces), beside the
// helper, that everybody may write; removed with its contents.
class OutsideFolder {
public:
    explicit OutsideFolder(const std::string& what)
        : OutsideFolder(what, CHILD.substr(0, CHILD.rfind('/')))
    {
    }
    OutsideFolder(const std::string& what, const std::string& base)
        : m_path(base + "/box-" + what + "-" + std::to_string(getpid()))
    {
        std::system(("rm -rf '" + m_path + "'").c_str());
        mkdir(m_path.c_str(), 0777);
        chmod(m_path.c_str(), 0777);
    }
    ~OutsideFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    bool exists(const std::string& name) const
    {
        struct stat status;
        return lstat((m_path + "/" + name).c_str(), &status) == 0;
    }

    const std::string m_path;
};

const char NO_CAPABILITIES[] = "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
                               "CapBnd:\t0000000000000000\nCapAmb:\t0000000000000000\nNoNewPrivs:\t1\n";

struct Reach {
    const char* m_what;
    // {port}, {abstract}, {socket}, {outside}, {hidden}, {elsewhere}, {key} replaced
    std::vector<std::string> m_program;
    std::vector<std::string> m_environment;
    std::string m_found;  // what the program wrote to out.txt
};

const Reach REACHES[] = {
    {"TCP to a listener on 127.0.0.1", {"connect", "{port}", "out.txt"}, {}, "111"},
    {"the judge's abstract socket", {"abstract", "{abstract}", "out.txt"}, {}, "111"},
    {"a socket of the machine's in /run", {"unixpath", "{socket}", "out.txt"}, {}, "2"},
    {"a file outside the working folder", {"create", "{outside}/planted", "out.txt"}, {}, "30"},
    {"a file of a HOURVANE_HIDE folder", {"copy", "{hidden}/secret", "out.txt"}, {"HOURVANE_HIDE={outside}::{hidden}"},
        "missing"},
    {"writing a HOURVANE_HIDE folder", {"create", "{hidden}/planted", "out.txt"}, {"HOURVANE_HIDE={hidden}"}, "30"},
    {"the machine's processes in /proc", {"procs", "out.txt"}, {}, "2"},
    {"capabilities", {"caps", "out.txt"}, {}, NO_CAPABILITIES},
    {"remounting / writable, unmounting /tmp", {"remount", "out.txt"}, {}, "1 1"},
    // Nothing of the machine but its system's folders: not the users' files, not another judge's
    // run folders in /var/tmp, not another contest.
    {"the users' folders in /home", {"list", "/home", "out.txt"}, {}, "2"},
    {"the superuser's folder", {"list", "/root", "out.txt"}, {}, "2"},
    {"another contest in /var/tmp", {"copy", "{elsewhere}/secret", "out.txt"}, {}, "missing"},
    {"the machine's /var", {"list", "/var", "out.txt"}, {}, "2"},
    // uid 0 without capabilities still reads what root keeps to its owner alone.
    {"root's own /etc/shadow", {"copy", "/etc/shadow", "out.txt"}, {}, "missing"},
    {"root's own /etc/gshadow", {"copy", "/etc/gshadow", "out.txt"}, {}, "missing"},
    // What HOURVANE_SHOW names is shown, read-only, and HOURVANE_HIDE holds inside it.
    {"a folder HOURVANE_SHOW names", {"copy", "{elsewhere}/secret", "out.txt"}, {"HOURVANE_SHOW={elsewhere}"},
        "another contest's answers"},
    {"writing a folder HOURVANE_SHOW names", {"create", "{elsewhere}/planted", "out.txt"},
        {"HOURVANE_SHOW={elsewhere}"}, "30"},
    {"a HOURVANE_HIDE folder inside a HOURVANE_SHOW one", {"copy", "{elsewhere}/secret", "out.txt"},
        {"HOURVANE_SHOW={elsewhere}", "HOURVANE_HIDE={elsewhere}"}, "missing"},
};

std::string with_places(std::string text, const Listeners& listeners, const OutsideFolder& outside,
    const OutsideFolder& hidden, const OutsideFolder& elsewhere, const std::string& key)
{
    const std::pair<std::string, std::string> places[] = {{"{port}", listeners.m_port},
        {"{abstract}", listeners.m_name}, {"{socket}", listeners.m_socket}, {"{outside}", outside.m_path},
        {"{hidden}", hidden.m_path}, {"{elsewhere}", elsewhere.m_path}, {"{key}", key}};
    for (const auto& [place, value] : places)
        for (size_t at; (at = text.find(place)) != std::string::npos;)
            text.replace(at, place.size(), value);
    return text;
}

// Runs the runner as the test's user, or as another one (prefix: the command that switches).
RunResult run_boxed(const std::string& directory, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::vector<std::string>& prefix)
{
    if (prefix.empty())
        return run_runner_as_itself(directory, arguments, environment);
    std::vector<std::string> command(prefix.begin() + 1, prefix.end());
    command.push_back(runner_testing::RUNNER);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing_support::run_program_raw_environment(prefix[0], command, environment, directory);
}

void expect_out_of_reach(const Box& box, const Reach& c, const std::vector<std::string>& prefix = {})
{
    SCOPED_TRACE(std::string(box.m_name) + (prefix.empty() ? "" : " as nobody") + ": " + c.m_what);
    Listeners listeners;
    OutsideFolder outside("outside");
    OutsideFolder hidden("hidden");
    // Another contest of the machine's, open to every user.
    OutsideFolder elsewhere("elsewhere", "/var/tmp");
    std::string key = std::to_string(getpid());
    TempDirectory directory;
    chmod(directory.path().c_str(), 0777);
    for (const auto& [folder, text] :
        {std::pair{&hidden, "the answers"}, std::pair{&elsewhere, "another contest's answers"}}) {
        FILE* secret = fopen((folder->m_path + "/secret").c_str(), "w");
        ASSERT_NE(secret, nullptr);
        fputs(text, secret);
        fclose(secret);
        chmod((folder->m_path + "/secret").c_str(), 0644);
    }
    std::vector<std::string> arguments = {"1", CHILD};
    for (const std::string& word : c.m_program)
        arguments.push_back(with_places(word, listeners, outside, hidden, elsewhere, key));
    std::vector<std::string> environment = box.m_environment;
    for (const std::string& entry : c.m_environment)
        environment.push_back(with_places(entry, listeners, outside, hidden, elsewhere, key));
    RunResult result = run_boxed(directory.path(), arguments, environment, prefix);
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(directory.read("out.txt"), c.m_found);
    EXPECT_FALSE(listeners.reached());
    EXPECT_FALSE(outside.exists("planted"));
    EXPECT_FALSE(hidden.exists("planted"));
    EXPECT_FALSE(elsewhere.exists("planted"));
}

TEST(BoxHostile, NothingBeyondTheWorkingFolderIsInReach)
{
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (const Reach& c : REACHES)
            expect_out_of_reach(*box, c);
}

// The command that runs what follows as nobody; empty, with why it cannot be, where the test is
// not root, there is no nobody or no setpriv, or the runner or the helper lies out of nobody's
// reach.
std::vector<std::string> as_nobody(std::string* why)
{
    if (geteuid() != 0) {
        *why = "needs root, to run the runner as another user";
        return {};
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || access("/usr/bin/setpriv", X_OK) != 0) {
        *why = "no user nobody, or no setpriv";
        return {};
    }
    std::vector<std::string> prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
        "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
    // A checkout in a folder only its owner may enter (as mktemp -d makes) keeps the runner and
    // the helper out of nobody's reach.
    std::string reach = "";
    for (const std::string& word : prefix)
        reach += word + " ";
    reach += "/bin/sh -c 'test -x \"$0\" && test -x \"$1\"' '" + runner_testing::RUNNER + "' '" + CHILD + "'";
    if (std::system(reach.c_str()) != 0) {
        *why = "the runner or the helper lies where nobody cannot reach it: " + CHILD;
        return {};
    }
    return prefix;
}

// A judge who is not root gets the same box through a user namespace.
TEST(BoxHostile, NothingIsInReachOfAJudgeWhoIsNotRootEither)
{
    std::string why;
    std::vector<std::string> prefix = as_nobody(&why);
    if (prefix.empty())
        GTEST_SKIP() << why;
    for (const Reach& c : REACHES)
        expect_out_of_reach(PID_BOX, c, prefix);
}

// uid 0 without a capability may still write what root owns: the settings of the machine in
// /proc/sys (its host name), which the box shows read-only. The program's own files in /proc
// stay writable.
TEST(BoxHostile, TheMachinesSettingsInProcAreReadOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, whose program runs as uid 0";
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        RunResult result = run_runner_as_itself(directory.path(),
            {"1", CHILD, "create", "/proc/sys/kernel/hostname", "host.txt", "create", "/proc/sys/vm/drop_caches",
                "vm.txt", "create", "/proc/self/oom_score_adj", "own.txt"},
            box->m_environment);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(directory.read("host.txt"), "30");
        EXPECT_EQ(directory.read("vm.txt"), "30");
        EXPECT_EQ(directory.read("own.txt"), "0");
    }
}

// The machine's network where the task needs it: the same listener is reached.
TEST(BoxHostile, NetworkOneKeepsTheMachinesNetwork)
{
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        SCOPED_TRACE(box->m_name);
        Listeners listeners;
        TempDirectory directory;
        std::vector<std::string> environment = box->m_environment;
        environment.push_back("HOURVANE_NETWORK=1");
        RunResult result
            = run_runner_as_itself(directory.path(), {"1", CHILD, "connect", listeners.m_port, "out.txt"}, environment);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(directory.read("out.txt"), "0");
        // With it, the machine's services in /run.
        run_runner_as_itself(directory.path(), {"1", CHILD, "unixpath", listeners.m_socket, "run.txt"}, environment);
        EXPECT_EQ(directory.read("run.txt"), "0");
        EXPECT_TRUE(listeners.reached());
    }
}

// What one run leaves in /tmp, /dev/shm and the IPC namespace is gone for the next, which runs
// in the same folder as the same user, and never reaches the machine.
TEST(BoxHostile, NothingLeftInTmpShmOrIpcReachesTheNextRun)
{
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        std::string key = std::to_string(getpid() * 7 + 1);
        std::string tmp = "/tmp/hourvane-left-" + key;
        std::string shm = "/dev/shm/hourvane-left-" + key;
        RunResult leaving = run_runner_as_itself(directory.path(),
            {"1", CHILD, "write", tmp, "secret", "write", shm, "secret", "ipcmake", key, "exit", "0"},
            box->m_environment);
        EXPECT_EQ(leaving.exit_status, 0);
        std::map<std::string, std::string> report;
        RunResult reading = run_runner_as_itself(directory.path(),
            {"1", CHILD, "copy", tmp, "tmp.txt", "copy", shm, "shm.txt", "ipcfind", key, "ipc.txt"},
            box->m_environment);
        EXPECT_EQ(reading.exit_status, 0);
        EXPECT_EQ(directory.read("tmp.txt"), "missing");
        EXPECT_EQ(directory.read("shm.txt"), "missing");
        EXPECT_EQ(directory.read("ipc.txt"), "2 2 2 2") << "shm, msg, sem, mqueue";
        struct stat status;
        EXPECT_NE(lstat(tmp.c_str(), &status), 0) << "nothing of the box's /tmp on the machine";
        EXPECT_NE(lstat(shm.c_str(), &status), 0);
        int segment = shmget(static_cast<key_t>(std::stol(key)), 0, 0);
        EXPECT_LT(segment, 0) << "nothing of the box's IPC on the machine";
        if (segment >= 0)
            shmctl(segment, IPC_RMID, nullptr);
        unlink(tmp.c_str());
        unlink(shm.c_str());
    }
}

// The box's /tmp and /dev/shm hold HOURVANE_TMP KiB each, no more; a value that is no size
// starts nothing.
TEST(BoxHostile, TmpHoldsWhatHourvaneTmpSays)
{
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        SCOPED_TRACE(box->m_name);
        TempDirectory directory;
        std::vector<std::string> environment = box->m_environment;
        environment.push_back("HOURVANE_TMP=256");
        RunResult result = run_runner_as_itself(directory.path(),
            {"1", CHILD, "fill", "/tmp/small", "200", "small.txt", "fill", "/dev/shm/big", "300", "big.txt", "fill",
                "/tmp/default", "1024", "room.txt"},
            environment);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(directory.read("small.txt"), "0");
        EXPECT_EQ(directory.read("big.txt"), "28") << "ENOSPC";
        EXPECT_EQ(directory.read("room.txt"), "28") << "/tmp holds 256 KiB";
        TempDirectory wider;
        RunResult by_default = run_runner_as_itself(
            wider.path(), {"1", CHILD, "fill", "/tmp/default", "1024", "room.txt"}, box->m_environment);
        EXPECT_EQ(by_default.exit_status, 0);
        EXPECT_EQ(wider.read("room.txt"), "0") << "64 MiB by default";
    }
    for (const char* wrong : {"0", "-5", "64k", " 64"}) {
        TempDirectory directory;
        RunResult result = run_runner_as_itself(
            directory.path(), {"1", CHILD, "write", "ran", "yes"}, {std::string("HOURVANE_TMP=") + wrong});
        EXPECT_EQ(result.exit_status, 1) << wrong;
        EXPECT_EQ(result.output, std::string("Error: wrong HOURVANE_TMP value: ") + wrong + "\r\n");
        EXPECT_TRUE(directory.list().empty()) << wrong;
    }
}

// A machine without one of the devices the box keeps (no /dev/tty, as in some containers)
// gives a box that lacks nothing: there was nothing to keep.
TEST(BoxHostile, ADeviceTheMachineLacksIsNoPieceMissing)
{
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root and unshare, for a /dev of the test's own";
    TempDirectory directory;
    const std::string without_tty = "set -e; old=$(mktemp -d); mount --rbind /dev \"$old\"; mount -t tmpfs none /dev; "
                                    "for name in null zero full random urandom; do touch /dev/$name; mount --bind "
                                    "\"$old/$name\" /dev/$name; done; "
                                    "exec \"$0\" \"$@\"";
    RunResult result = testing_support::run_program_raw_environment("/usr/bin/unshare",
        {"--mount", "--propagation", "private", "/bin/sh", "-c", without_tty, runner_testing::RUNNER, "1", CHILD,
            "create", "/dev/null", "null.txt"},
        {"PATH=/usr/bin:/bin"}, directory.path());
    EXPECT_EQ(result.exit_status, 0) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(directory.read("null.txt"), "0");
}

// A hidden folder inside the working folder stays hidden: the working folder's copy, put back
// after the folder was covered, showed it again. So does one that a hidden folder holds as well
// as the working folder: the copy shows it again inside the covered one.
TEST(BoxHostile, AHiddenFolderInsideTheWorkingFolderStaysHidden)
{
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(box->m_name) + (held ? ", inside a hidden folder" : ""));
            TempDirectory directory;
            directory.write("work/answers/secret", "the answers");
            std::vector<std::string> environment = box->m_environment;
            environment.push_back(
                "HOURVANE_HIDE=" + (held ? directory.path() + ":" : "") + directory.at("work/answers"));
            RunResult result = run_runner_as_itself(
                directory.at("work"), {"1", CHILD, "copy", "answers/secret", "out.txt"}, environment);
            EXPECT_EQ(result.exit_status, 0) << result.error;
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(directory.read("work/out.txt"), "missing");
            EXPECT_EQ(directory.read("work/answers/secret"), "the answers") << "the judge's own view keeps it";
        }
}

// As many hidden folders as the view keeps: the box lacks nothing; one more, and it lacks them.
TEST(BoxHostile, HiddenFoldersBeyondWhatTheViewKeepsAreLacking)
{
    for (int count : {64, 65}) {
        SCOPED_TRACE(count);
        TempDirectory directory;
        std::string hide = "HOURVANE_HIDE=";
        for (int folder = 0; folder < count; ++folder) {
            std::string name = directory.at("hidden" + std::to_string(folder));
            mkdir(name.c_str(), 0755);
            hide += (folder == 0 ? "" : ":") + name;
        }
        std::vector<std::string> environment = PID_BOX.m_environment;
        environment.push_back(hide);
        RunResult result = run_runner_as_itself(directory.path(), {"1", CHILD, "write", "ran", "yes"}, environment);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.error, count == 64 ? "" : "Hourvane: the box lacks: HOURVANE_HIDE folders\n");
        EXPECT_EQ(directory.read("ran"), "yes");
    }
}

// A folder of the test's own below /run, where the machine keeps its services' sockets and a
// judge may keep its run folders (/run/user/UID, a tmpfs): a name no other run takes, removed
// with all it holds. It holds the run folders of a judge: roots/1/run, the working folder, with
// an answers folder the judge may hide; roots/2/run with another contestant's file; a file
// beside them; and a copy of the helper in a folder of its own, beside the judge's notes. Every
// folder may be entered
// and read by every user, and the working folder written. Empty where the test may not make a
// folder in /run.
class RunFolder {
public:
    RunFolder()
    {
        char name[] = "/run/hourvane-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        m_path = name;
        namespace fs = std::filesystem;
        fs::permissions(m_path, fs::perms(0755));
        fs::create_directories(m_path + "/roots/1/run/answers");
        fs::create_directories(m_path + "/roots/2/run");
        fs::create_directories(m_path + "/program");
        write(work() + "/answers/secret", "the answers");
        write(m_path + "/roots/2/run/secret", "the other contestant's");
        write(m_path + "/beside", "the judge's");
        write(m_path + "/program/notes", "the judge's");
        fs::copy_file(CHILD, program());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_path))
            fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
        fs::permissions(work(), fs::perms(0777));
        fs::permissions(program(), fs::perms(0755));
    }
    ~RunFolder()
    {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    std::string work() const { return m_path + "/roots/1/run"; }
    std::string program() const { return m_path + "/program/child_helper"; }
    std::string name() const { return m_path.substr(m_path.rfind('/') + 1); }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path)
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string m_path;
};

struct BelowRun {
    const char* m_what;
    bool m_work_below_run;     // the working folder is the run folder's roots/1/run, else one in /tmp
    bool m_program_below_run;  // the helper's copy in the run folder is started, else the helper
    std::string m_hide;        // HOURVANE_HIDE, with {run} for the run folder
    // What the program finds: the names in the run folder, in its roots and in the helper's
    // folder there (or the errno value of the listing), the errno value of making a file in the
    // run folder, and the bytes of answers/secret in its working folder.
    std::string m_run;
    std::string m_roots;
    std::string m_program;
    std::string m_planted;
    std::string m_answers;
};

const BelowRun BELOW_RUN[] = {
    {"a hidden folder below /run", false, false, "{run}/roots/2", "2", "2", "2", "2", "the answers"},
    {"the run folders below /run hidden, the working folder one of them", true, false, "{run}/roots", "roots\n", "1\n",
        "2", "30", "the answers"},
    {"another run folder below /run hidden", true, false, "{run}/roots/2", "roots\n", "1\n", "2", "30", "the answers"},
    {"the working folder below /run, /run alone hidden", true, false, "", "roots\n", "1\n", "2", "30", "the answers"},
    {"a hidden folder inside a working folder below /run", true, false, "{run}/roots/1/run/answers", "roots\n", "1\n",
        "2", "30", "missing"},
    {"a hidden folder inside the working folder, inside a hidden run folder below /run", true, false,
        "{run}/roots:{run}/roots/1/run/answers", "roots\n", "1\n", "2", "30", "missing"},
    {"the program below /run, beside a hidden folder", false, true, "{run}/roots", "program\n", "2",
        "child_helper\nnotes\n", "30", "the answers"},
    {"the program's own folder below /run hidden: the program alone", false, true, "{run}/program", "program\n", "2",
        "child_helper\n", "30", "the answers"},
};

void expect_hidden_with_run(const Box& box, const BelowRun& c, const std::vector<std::string>& prefix = {})
{
    SCOPED_TRACE(std::string(box.m_name) + (prefix.empty() ? "" : " as nobody") + ": " + c.m_what);
    RunFolder run;
    TempDirectory elsewhere;
    chmod(elsewhere.path().c_str(), 0777);
    elsewhere.write("answers/secret", "the answers");
    std::string work = c.m_work_below_run ? run.work() : elsewhere.path();
    std::vector<std::string> environment = box.m_environment;
    environment.push_back("HOURVANE_REQUIRE_BOX=1");
    std::string hide = c.m_hide;
    for (size_t at; (at = hide.find("{run}")) != std::string::npos;)
        hide.replace(at, 5, run.m_path);
    if (!hide.empty())
        environment.push_back("HOURVANE_HIDE=" + hide);
    // One run a look: the child's command tail holds 126 characters.
    const std::vector<std::string> looks[] = {{"write", "ran", "yes"},
        {"copy", run.m_path + "/roots/2/run/secret", "other.txt"}, {"copy", run.m_path + "/beside", "beside.txt"},
        {"list", run.m_path, "run.txt"}, {"list", run.m_path + "/roots", "roots.txt"}, {"list", "/run", "machine.txt"},
        {"list", run.m_path + "/program", "program.txt"}, {"create", run.m_path + "/planted", "planted.txt"},
        {"copy", "answers/secret", "answers.txt"}};
    for (const std::vector<std::string>& look : looks) {
        std::vector<std::string> arguments = {"1", c.m_program_below_run ? run.program() : CHILD};
        arguments.insert(arguments.end(), look.begin(), look.end());
        RunResult result = run_boxed(work, arguments, environment, prefix);
        EXPECT_EQ(result.exit_status, 0) << look[0] << ": " << result.error;
        EXPECT_EQ(result.error, "") << look[0];
    }
    EXPECT_EQ(RunFolder::read(work + "/ran"), "yes") << "a writable working folder";
    EXPECT_EQ(RunFolder::read(work + "/other.txt"), "missing");
    EXPECT_EQ(RunFolder::read(work + "/beside.txt"), "missing");
    EXPECT_EQ(RunFolder::read(work + "/run.txt"), c.m_run);
    EXPECT_EQ(RunFolder::read(work + "/roots.txt"), c.m_roots);
    EXPECT_EQ(RunFolder::read(work + "/program.txt"), c.m_program);
    // Of the machine's /run, only the way to what the view puts back; none where it puts back
    // nothing below it.
    EXPECT_EQ(RunFolder::read(work + "/machine.txt"), c.m_run == "2" ? "2" : run.name() + "\n");
    EXPECT_EQ(RunFolder::read(work + "/planted.txt"), c.m_planted);
    EXPECT_EQ(RunFolder::read(work + "/answers.txt"), c.m_answers);
    EXPECT_FALSE(std::filesystem::exists(run.m_path + "/planted"));
    EXPECT_EQ(RunFolder::read(run.work() + "/answers/secret"), "the answers") << "the judge's own view keeps it";
}

// The machine's /run is out of the view, and with it what the judge keeps or hides below it (a
// judge's run folders under /run/user/UID); a working folder or a program below it is put back
// as from any folder out of the view.
TEST(BoxHostile, FoldersBelowRunAreHiddenWithIt)
{
    if (RunFolder().m_path.empty())
        GTEST_SKIP() << "needs a folder of its own in /run";
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (const BelowRun& c : BELOW_RUN)
            expect_hidden_with_run(*box, c);
    std::string why;
    std::vector<std::string> prefix = as_nobody(&why);
    if (prefix.empty())
        GTEST_SKIP() << why;
    for (const BelowRun& c : BELOW_RUN)
        expect_hidden_with_run(PID_BOX, c, prefix);
}

// Where a piece cannot be made (here: no namespace at all), one line names what the box lacks
// and the program runs without it; HOURVANE_REQUIRE_BOX=1 makes that a stop before the start.
TEST(BoxHostile, AMissingPieceIsNamedAndRequireBoxStops)
{
    TempDirectory directory;
    RunResult ran = run_runner_as_itself(directory.path(), {"1", CHILD, "write", "ran", "yes"}, NO_BOX.m_environment);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.error,
        "Hourvane: no process namespace for the program: what it leaves running is ended by the "
        "slower path; the box lacks: process namespace, network namespace, IPC namespace, mount namespace\n");
    EXPECT_EQ(directory.read("ran"), "yes");

    TempDirectory stopped;
    std::vector<std::string> required = NO_BOX.m_environment;
    required.push_back("HOURVANE_REQUIRE_BOX=1");
    RunResult stop = run_runner_as_itself(stopped.path(), {"1", CHILD, "write", "ran", "yes"}, required);
    EXPECT_EQ(stop.exit_status, 50);
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        stop.output, testing::internal::RE("Runtime error 050 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << stop.output;
    EXPECT_EQ(stop.error,
        "Hourvane: HOURVANE_REQUIRE_BOX is set and the box lacks: process namespace, network namespace, "
        "IPC namespace, mount namespace\n");
    EXPECT_TRUE(stopped.list().empty()) << "nothing started, nothing logged";

    // A folder to hide or to show that is none: the box lacks it, and with HOURVANE_REQUIRE_BOX
    // it stops.
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (const char* variable : {"HOURVANE_HIDE", "HOURVANE_SHOW"}) {
            SCOPED_TRACE(std::string(box->m_name) + ", " + variable);
            TempDirectory typo;
            std::vector<std::string> environment = box->m_environment;
            environment.push_back(std::string(variable) + "=/no-such-folder-of-hourvane");
            RunResult lacking = run_runner_as_itself(typo.path(), {"1", CHILD, "write", "ran", "yes"}, environment);
            EXPECT_EQ(lacking.error, std::string("Hourvane: the box lacks: ") + variable + " folders\n");
            EXPECT_EQ(typo.read("ran"), "yes");
            environment.push_back("HOURVANE_REQUIRE_BOX=1");
            TempDirectory typo_stopped;
            RunResult stopped_here
                = run_runner_as_itself(typo_stopped.path(), {"1", CHILD, "write", "ran", "yes"}, environment);
            EXPECT_EQ(stopped_here.exit_status, 50);
            EXPECT_EQ(stopped_here.error,
                std::string("Hourvane: HOURVANE_REQUIRE_BOX is set and the box lacks: ") + variable + " folders\n");
            EXPECT_TRUE(typo_stopped.list().empty());
        }

    // The whole box, required: the program runs.
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        TempDirectory whole;
        std::vector<std::string> environment = box->m_environment;
        environment.push_back("HOURVANE_REQUIRE_BOX=1");
        RunResult result = run_runner_as_itself(whole.path(), {"1", CHILD, "write", "ran", "yes"}, environment);
        EXPECT_EQ(result.exit_status, 0) << box->m_name;
        EXPECT_EQ(result.error, "") << box->m_name;
        EXPECT_EQ(whole.read("ran"), "yes") << box->m_name;
    }
}

// The languages a contest uses run in the view: the C and C++ compilers, Python, Node.js, Java
// (compiler and machine) and Free Pascal compile and run there, each where the machine has it.
struct Language {
    const char* m_name;
    const char* m_tool;    // what the machine must have for the row
    const char* m_source;  // file name, then its text
    const char* m_text;
    const char* m_commands;  // in the box, by /bin/sh, in the working folder
};

const Language LANGUAGES[] = {
    {"C", "/usr/bin/gcc", "a.c", "#include <stdio.h>\nint main(void) { printf(\"%d\\n\", 6 * 7); }\n",
        "gcc -O2 -o a a.c && ./a > out.txt"},
    {"C++", "/usr/bin/g++", "a.cpp", "#include <iostream>\nint main() { std::cout << 6 * 7 << '\\n'; }\n",
        "g++ -O2 -o a a.cpp && ./a > out.txt"},
    {"Python", "/usr/bin/python3", "a.py", "print(6 * 7)\n", "/usr/bin/python3 a.py > out.txt"},
    {"Node.js", "/usr/bin/node", "a.js", "console.log(6 * 7);\n", "node a.js > out.txt"},
    {"Java", "/usr/bin/javac", "Main.java",
        "public class Main { public static void main(String[] a) { System.out.println(6 * 7); } }\n",
        "javac Main.java && java -cp . Main > out.txt"},
    {"Pascal", "/usr/bin/fpc", "a.pas", "begin writeln(6 * 7) end.\n", "fpc -v0 a.pas > /dev/null && ./a > out.txt"},
};

TEST(BoxHostile, TheLanguagesRunInTheView)
{
    for (const Box* box : {&PID_BOX, &USER_BOX})
        for (const Language& language : LANGUAGES) {
            if (access(language.m_tool, X_OK) != 0)
                continue;
            SCOPED_TRACE(std::string(box->m_name) + ": " + language.m_name);
            TempDirectory directory;
            directory.write(language.m_source, language.m_text);
            directory.write("build.sh", language.m_commands);
            std::vector<std::string> environment = box->m_environment;
            environment.push_back("HOURVANE_REQUIRE_BOX=1");
            environment.push_back("PATH=/usr/bin:/bin");
            RunResult result = run_runner_as_itself(directory.path(), {"60", "/bin/sh", "build.sh"}, environment);
            EXPECT_EQ(result.exit_status, 0) << result.error;
            EXPECT_EQ(directory.read("out.txt"), "42\n") << result.output << result.error;
        }
}

// A program started from the root folder: that working folder would be the whole file system,
// so it stays read-only, and the box lacks its writable working folder (here required: a stop
// before the run, which logs nothing in the root folder).
TEST(BoxHostile, TheRootFolderIsNoWritableWorkingFolder)
{
    for (const Box* box : {&PID_BOX, &USER_BOX}) {
        std::vector<std::string> environment = box->m_environment;
        environment.push_back("HOURVANE_REQUIRE_BOX=1");
        RunResult result = run_runner_as_itself("/", {"1", CHILD, "write", "ran", "yes"}, environment);
        EXPECT_EQ(result.exit_status, 50) << box->m_name;
        EXPECT_EQ(result.error, "Hourvane: HOURVANE_REQUIRE_BOX is set and the box lacks: writable working folder\n")
            << box->m_name;
        struct stat status;
        EXPECT_NE(lstat("/ran", &status), 0) << box->m_name;
        EXPECT_NE(lstat("/Hourvane.Txt", &status), 0) << box->m_name;
        unlink("/ran");
        unlink("/Hourvane.Txt");
    }
}

}  // namespace
