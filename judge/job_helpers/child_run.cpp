// fork and exec of the job's programs, each with its own standard files and variables.
#include "judge/job_helpers/child_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace job_helpers {
namespace {

    volatile sig_atomic_t g_stop_asked = 0;
    volatile pid_t g_run_to_end = 0;

    void on_stop_signal(int)
    {
        g_stop_asked = 1;
        if (g_run_to_end > 0)
            kill(g_run_to_end, SIGTERM);
    }

    bool named_in(const std::vector<std::pair<std::string, std::string>>& variables, const char* entry)
    {
        for (const auto& [name, value] : variables) {
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
                return true;
        }
        return false;
    }

    // In the child, before exec: only async-signal-safe calls from here on. On the child's own
    // stack, which the address sanitizer does not know: none of its checks here.
    [[noreturn, gnu::no_sanitize_address]] void become(
        const ChildRun& run, char* const* words, char* const* environment, int error_file)
    {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaction(signal, &plain, nullptr);
        if (run.ignore_interrupts) {
            plain.sa_handler = SIG_IGN;
            sigaction(SIGINT, &plain, nullptr);
            sigaction(SIGQUIT, &plain, nullptr);
        }
        if (run.ignore_pipe_signal) {
            plain.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &plain, nullptr);
        }
        for (const ChildRun::Limit& each : run.limits) {
            struct rlimit limit {
                each.soft, each.hard
            };
            setrlimit(static_cast<__rlimit_resource>(each.resource), &limit);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (run.new_session)
            setsid();
        if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) {
            const char* words_of_failure = "hourvane-judge-tests: cannot enter the folder of a program\n";
            ssize_t ignored = write(2, words_of_failure, std::strlen(words_of_failure));
            (void)ignored;
            _exit(127);
        }
        int input = run.input_descriptor >= 0 ? run.input_descriptor : open(run.input.c_str(), O_RDONLY);
        int null = open("/dev/null", O_RDWR);
        int output = run.output >= 0 ? run.output : null;
        int error = error_file >= 0 ? error_file : run.error >= 0 ? run.error : null;
        if (input < 0 || null < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0) {
            const char* words_of_failure = "hourvane-judge-tests: cannot lay out a program's standard files\n";
            ssize_t ignored = write(error >= 0 ? error : 2, words_of_failure, std::strlen(words_of_failure));
            (void)ignored;
            _exit(127);
        }
        // Nothing else of the job reaches the program: not its locks, not its files. (A
        // descriptor put in its own place keeps its close-on-exec mark.)
        if (run.passed >= 0 && (run.passed == 3 ? fcntl(3, F_SETFD, 0) : dup2(run.passed, 3)) < 0)
            _exit(127);
        closefrom(run.passed >= 0 ? 4 : 3);
        execvpe(words[0], words, environment);
        int failure = errno;
        const char* start = "hourvane-judge-tests: cannot run ";
        const char* reason = std::strerror(failure);
        ssize_t ignored = write(2, start, std::strlen(start));
        ignored = write(2, words[0], std::strlen(words[0]));
        ignored = write(2, ": ", 2);
        ignored = write(2, reason, std::strlen(reason));
        ignored = write(2, "\n", 1);
        (void)ignored;
        _exit(failure == ENOENT ? 127 : 126);
    }

    struct Becoming {
        const ChildRun* run;
        char* const* words;
        char* const* environment;
        int error_file;
    };

    [[gnu::no_sanitize_address]] int become_from(void* argument)
    {
        const Becoming& becoming = *static_cast<const Becoming*>(argument);
        become(*becoming.run, becoming.words, becoming.environment, becoming.error_file);
    }

    // The child's stack while it shares this process's memory, until it runs its program: one
    // child at a time starts (this process waits meanwhile), and only the child uses it.
    alignas(64) char g_child_stack[256 * 1024];

}  // namespace

void handle_stop_signals()
{
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    // No SA_RESTART: a wait that a signal breaks looks at the request at once.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);
}

bool stop_asked() { return g_stop_asked != 0; }

pid_t start_child(const ChildRun& run, bool ends_with_job, std::string& why)
{
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> settings;
    for (const auto& [name, value] : run.variables)
        settings.push_back(name + "=" + value);
    std::vector<char*> environment;
    for (char** entry = environ; !run.named_environment && *entry != nullptr; ++entry) {
        if (!named_in(run.variables, *entry))
            environment.push_back(*entry);
    }
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::vector<std::string> words_copy = run.words;
    std::vector<char*> words;
    for (std::string& word : words_copy)
        words.push_back(word.data());
    words.push_back(nullptr);

    int error_file = -1;
    if (!run.error_file.empty()) {
        // Never blocking: a first-in-first-out file planted under the name would hold the job.
        error_file
            = open(run.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (error_file < 0) {
            why = "cannot open " + run.error_file + ": " + std::strerror(errno);
            return -1;
        }
    }
    // The signal is held back until the job knows which run to end.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    // The child shares this process's memory until its program runs, as vfork has it, on a
    // stack of its own: no copy of this process's page tables to make and throw away at each
    // start (a tenth of a millisecond of the two starts of each test). Its own signal
    // actions, mask, descriptors and folder stay its own. Only errno may change under this
    // process meanwhile: it is read only when no child started.
    Becoming becoming{&run, words.data(), environment.data(), error_file};
    // A child ends in its program, never returning: under the address sanitizer its frames'
    // marks would stay on the stack for the next child (no-op in other builds).
    ASAN_UNPOISON_MEMORY_REGION(g_child_stack, sizeof g_child_stack);
    pid_t pid = clone(become_from, g_child_stack + sizeof g_child_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &becoming);
    int failure = errno;
    if (pid > 0 && ends_with_job) {
        g_run_to_end = pid;
        if (g_stop_asked)
            kill(pid, SIGTERM);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (error_file >= 0)
        close(error_file);
    if (pid < 0)
        why = std::string("cannot start ") + run.words[0] + ": " + std::strerror(failure);
    return pid;
}

int wait_child(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (g_run_to_end == pid)
        g_run_to_end = 0;
    if (status == -1)
        return 127;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int run_child(const ChildRun& run, bool ends_with_job, std::string& why)
{
    pid_t pid = start_child(run, ends_with_job, why);
    return pid < 0 ? -1 : wait_child(pid);
}

}  // namespace job_helpers
