// Signals from outside that would end the runner while its child runs.
#include "platform/linux/linux_end_requests.h"

#include <signal.h>
#include <unistd.h>

#include "platform/linux/linux_syscalls.h"

namespace {

constexpr int END_REQUESTS[] = {SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr int END_REQUEST_COUNT = sizeof END_REQUESTS / sizeof END_REQUESTS[0];

struct sigaction g_before[END_REQUEST_COUNT];
bool g_caught = false;
bool g_file_size_ignored_at_start = false;
sigset_t g_mask_before_hold;
// Read by the handler: what is undone before this program ends by the request.
void (*volatile g_undo)() = nullptr;

void posix_on_end_request(int signal)
{
    g_undo();
    linux_end_by_signal(signal);
}

sigset_t posix_requests()
{
    sigset_t requests;
    sigemptyset(&requests);
    for (int request : END_REQUESTS)
        sigaddset(&requests, request);
    return requests;
}

}  // namespace

void linux_end_requests_start()
{
    struct sigaction before;
    g_linux_syscalls.sigaction(SIGXFSZ, nullptr, &before);
    g_file_size_ignored_at_start = before.sa_handler == SIG_IGN;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    g_linux_syscalls.sigaction(SIGXFSZ, &ignore, nullptr);
}

void linux_end_requests_catch(void (*undo)())
{
    if (g_caught)
        return;
    g_caught = true;
    g_undo = undo;
    struct sigaction catcher = {};
    catcher.sa_handler = posix_on_end_request;
    // Nothing else is taken while the box is ended, the ticks neither.
    sigfillset(&catcher.sa_mask);
    for (int at = 0; at < END_REQUEST_COUNT; ++at) {
        g_linux_syscalls.sigaction(END_REQUESTS[at], nullptr, &g_before[at]);
        // The file size signal is ignored since the start, for this program's own writes; sent
        // from outside it is a request unless the judge had it ignored.
        bool ignored = END_REQUESTS[at] == SIGXFSZ ? g_file_size_ignored_at_start : g_before[at].sa_handler == SIG_IGN;
        if (!ignored)
            g_linux_syscalls.sigaction(END_REQUESTS[at], &catcher, nullptr);
    }
}

void linux_end_requests_release()
{
    if (!g_caught)
        return;
    g_caught = false;
    for (int at = 0; at < END_REQUEST_COUNT; ++at)
        g_linux_syscalls.sigaction(END_REQUESTS[at], &g_before[at], nullptr);
}

void linux_end_requests_hold()
{
    sigset_t requests = posix_requests();
    g_linux_syscalls.sigprocmask(SIG_BLOCK, &requests, &g_mask_before_hold);
}

void linux_end_requests_deliver() { g_linux_syscalls.sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr); }

void linux_end_by_signal(int signal)
{
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    g_linux_syscalls.sigaction(signal, &by_default, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    g_linux_syscalls.sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}
