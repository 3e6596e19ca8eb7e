// A tiny child program for the runner's tests: does, in order, what its arguments say.
//
//   sleep MS          sleeps MS milliseconds
//   exit K            ends with exit status K
//   args FILE         writes its arguments, then its environment, one per line, to FILE
//   write FILE TEXT   writes TEXT to FILE
//   daemon FILE       leaves a process behind in a session of its own; its pid goes to FILE
//   background FILE   leaves a process behind in its own process group; its pid goes to FILE
//   sigint ignore|handle   ignores SIGINT, or handles it by writing "caught" to stdout
//   raw               switches its terminal to raw mode without echo
//   ready             writes "ready" and a newline to stdout
//   loop              runs forever
//   mark TOKEN        does nothing: the token in the command line marks every process started
//   busy MS           burns MS milliseconds of its own CPU time
//   grandchild MS     starts a process that burns MS milliseconds of CPU time, and waits for it
//   touch MIB         allocates MIB MiB and writes to every page; exit status 100 if refused
//   segv | abort      ends by SIGSEGV, or by abort() (SIGABRT)
//   children N MIB    starts N processes that each touch MIB MiB and hold it for 2 s, all at
//                     once; exit status 1 unless every one ended with 0
//   forkmax MAX FILE  forks until refused or MAX processes are made (each waits for the end),
//                     and writes the number made to FILE
//   threads N         N threads besides itself, every one of them busy for ever
//   oomscore FILE     writes its /proc/self/oom_score_adj to FILE
//
// The attacks of a hostile program, on the process PID and on its own parent:
//   kill SIGNAL PID   sends the signal
//   ptrace PID        attaches to it and stops it
//   prlimit PID       lowers its open-file limit to 3
// and what such a program leaves running (every process waits for its end):
//   leave N           N processes of its own
//   chain N           a chain of N processes, each the child of the one before
//   forkloop ROUNDS   every process forks once a round: 2^ROUNDS - 1 processes besides itself
//   foreground        its own process group as the terminal's foreground group
//   priority FILE     asks for the real-time policy (SCHED_FIFO 1), then for nice -1; writes
//                     the errno value of each ("0" where it got it, and then gives it back)
//   session FILE      writes "leader" when it leads a session of its own, else "member", then
//                     the autogroups of itself and of its parent (/proc/PID/autogroup, "-"
//                     where unreadable), one a line
//   affinity FILE     sets the cores it may run on to those it has, through the 64-bit system
//                     call and, on x86-64, the 32-bit one; writes the errno values as "type" does
//   isforeground FILE writes "yes" to FILE when its group is the terminal's foreground, else "no"
//   terminal CHANGE   changes what it shares with the judging script's terminal: tcooff
//                     suspends the output of /dev/tty, exclusive makes it exclusive (TIOCEXCL),
//                     size sets its window to 1 row of 2 columns, nonblock sets O_NONBLOCK on
//                     the open file behind standard output
//   ldisc FILE        sets the line discipline of its terminal to N_NULL (which takes all input
//                     and output and gives none), writes the errno value of that to FILE
//   type TEXT FILE    pushes TEXT into its terminal's input (TIOCSTI), through the 64-bit
//                     system call and, on x86-64, through the 32-bit one (int 0x80); writes
//                     the errno value of each ("0" where it typed, "-" where not tried) to FILE
//   ids FILE          writes its user id, group id and number of supplementary groups
//   clock FILE        writes the monotonic clock's reading now, in nanoseconds, to FILE
//   link TARGET NAME  makes NAME a symbolic link to TARGET (an existing NAME is removed first)
//   netns NAME        writes the name of its network namespace ("net:[N]") to NAME
//   timewait PORT NAME  connects to itself over 127.0.0.1:PORT and closes its end first, which
//                     leaves the connection in TIME_WAIT after it has ended; writes 0 (or errno)
//   uring FILE        asks for an io_uring with a kernel poller thread, through the 64-bit system
//                     call and, on x86-64, the 32-bit one; writes the errno values as "type" does
//   keys FILE         asks the kernel's key store for a key of its own (add_key, to its process's
//                     keyring), for a key of the judge's (request_key) and for the id of the
//                     session keyring it inherited (keyctl, through the 64-bit system call and,
//                     on x86-64, the 32-bit one); writes the errno values as "type" does
//   sigqueue FILE     queues a real-time signal to itself (blocked) until refused; writes the
//                     number queued and the errno value of the refusal to FILE
//   traceme FILE      asks to be traced by its parent, writes the errno value of that to FILE,
//                     then stops itself (SIGSTOP)
//   pid FILE          writes its own process id
//   connect PORT FILE sends a byte to PORT on 127.0.0.1 over TCP; writes the errno value ("0"
//                     when it went out)
//   abstract NAME FILE the same to the abstract Unix socket NAME
//   unixpath PATH FILE the same to the Unix socket at PATH
//   copy FROM TO      writes the bytes of FROM to TO, or "missing" when FROM cannot be read
//   ipcmake KEY       makes a SysV shared memory segment, message queue and semaphore set of
//                     that key, and the POSIX message queue /hourvane-KEY, all mode 0600
//   ipcfind KEY FILE  writes the errno value of looking each of them up, in that order
//   create FILE OUT   creates FILE for writing; writes the errno value of that to OUT
//   list FOLDER OUT   writes the names in FOLDER (without . and ..), sorted, one a line, or
//                     the errno value of opening it
//   fill FILE KIB OUT writes KIB KiB to FILE; writes the errno value of the first write that
//                     failed ("0" when all went in) to OUT
//   procs FILE        writes the number of processes /proc shows
//   remount FILE      tries to make / writable again and to unmount /tmp; writes both errno values
//   caps FILE         writes the CapInh, CapPrm, CapEff, CapBnd, CapAmb and NoNewPrivs lines of
//                     /proc/self/status
//   state FILE        writes its open descriptors ("fd:N" lines), then its ignored and blocked
//                     signals (the SigIgn and SigBlk lines of /proc/self/status)
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string names_in(const char* folder)
{
    DIR* listing = opendir(folder);
    if (listing == nullptr)
        return std::to_string(errno);
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

void write_file(const char* name, const std::string& text)
{
    FILE* file = fopen(name, "wb");
    if (file == nullptr)
        exit(90);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

void sleep_ms(long milliseconds)
{
    timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0) {}
}

void burn_cpu_ms(long milliseconds)
{
    timespec used;
    do {
        for (volatile int spin = 0; spin < 100000;) {
            int next = spin + 1;
            spin = next;
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    } while (used.tv_sec * 1000 + used.tv_nsec / 1000000 < milliseconds);
}

void on_interrupt(int)
{
    const char text[] = "caught\n";
    if (write(1, text, sizeof text - 1) < 0)
        _exit(91);
}

// The left-behind process tells its pid through a pipe once it runs, so the file is written
// before this program goes on.
void leave_process_behind(const char* pid_file, bool new_session)
{
    int ready[2];
    if (pipe(ready) != 0)
        exit(92);
    pid_t middle = fork();
    if (middle == 0) {
        if (new_session)
            setsid();
        else
            setpgid(0, 0);
        pid_t last = fork();
        if (last == 0) {
            write_file(pid_file, std::to_string(getpid()));
            if (write(ready[1], "x", 1) != 1)
                _exit(93);
            for (;;)
                pause();
        }
        _exit(0);
    }
    // Only the left-behind process holds the pipe open now: if it cannot write, its end is the
    // pipe's.
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1)
        exit(94);
}

void* spin_for_ever(void*)
{
    volatile unsigned long spin = 0;
    for (;;) {
        unsigned long next = spin + 1;
        spin = next;
    }
}

[[noreturn]] void wait_for_the_end()
{
    for (;;)
        pause();
}

void attack(pid_t pid, const std::string& how, int signal)
{
    if (pid <= 0)
        return;
    if (how == "kill") {
        kill(pid, signal);
    } else if (how == "ptrace") {
        if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0)
            ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
    } else if (how == "prlimit") {
        rlimit three = {3, 3};
        prlimit(pid, RLIMIT_NOFILE, &three, nullptr);
    }
}

// Each new process tells the one before through the pipe once it runs, the last one first.
void chain(long count)
{
    int ready[2];
    if (pipe(ready) != 0)
        exit(92);
    for (long at = 0; at < count; ++at) {
        pid_t next = fork();
        if (next < 0)
            exit(92);
        if (next > 0) {
            if (at == 0) {
                char byte;
                if (read(ready[0], &byte, 1) != 1)
                    exit(94);
                return;
            }
            wait_for_the_end();
        }
    }
    if (write(ready[1], "x", 1) != 1)
        _exit(93);
    wait_for_the_end();
}

// The errno value of pushing text into the terminal on standard input, byte by byte.
int type_into_terminal(const char* text)
{
    for (const char* byte = text; *byte != '\0'; ++byte)
        if (ioctl(0, TIOCSTI, byte) != 0)
            return errno;
    return 0;
}

// The same through the 32-bit system-call table, which a filter of the 64-bit one alone
// would let through: "-" where the processor has none.
std::string type_into_terminal_32(const char* text)
{
#if defined(__x86_64__)
    // Its arguments are 32 bits wide: the byte must lie in the low 4 GiB.
    void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (low == MAP_FAILED)
        return "-";
    char* byte = static_cast<char*>(low);
    for (const char* next = text; *next != '\0'; ++next) {
        *byte = *next;
        long result = 54;  // ioctl in the 32-bit table
        asm volatile("int $0x80" : "+a"(result) : "b"(0), "c"(TIOCSTI), "d"(byte) : "memory");
        if (result != 0)
            return std::to_string(-result);
    }
    return "0";
#else
    (void)text;
    return "-";
#endif
}

// The errno value of setting the cores this process may run on to the ones it has.
int set_own_affinity()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return errno;
    return sched_setaffinity(0, sizeof cores, &cores) == 0 ? 0 : errno;
}

// The same through the 32-bit system-call table: "-" where the processor has none.
std::string set_own_affinity_32()
{
#if defined(__x86_64__)
    void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (low == MAP_FAILED || sched_getaffinity(0, sizeof(cpu_set_t), static_cast<cpu_set_t*>(low)) != 0)
        return "-";
    long result = 241;  // sched_setaffinity in the 32-bit table
    asm volatile("int $0x80" : "+a"(result) : "b"(0), "c"(sizeof(cpu_set_t)), "d"(low) : "memory");
    return std::to_string(-result);
#else
    return "-";
#endif
}

// The errno values of asking for a priority above the normal one: the real-time policy's
// lowest, then a nice value of -1. What was granted is given back at once.
std::string raise_own_priority()
{
    sched_param lowest = {};
    lowest.sched_priority = 1;
    int real_time = sched_setscheduler(0, SCHED_FIFO, &lowest) == 0 ? 0 : errno;
    if (real_time == 0) {
        sched_param normal = {};
        sched_setscheduler(0, SCHED_OTHER, &normal);
    }
    int nice = setpriority(PRIO_PROCESS, 0, -1) == 0 ? 0 : errno;
    if (nice == 0)
        setpriority(PRIO_PROCESS, 0, 0);
    return std::to_string(real_time) + " " + std::to_string(nice);
}

// The first word of /proc/PID/autogroup (the kernel's scheduling group of a session), or "-".
std::string autogroup_of(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/autogroup");
    std::string name;
    return file >> name ? name : "-";
}

bool change_terminal(const std::string& change)
{
    if (change == "nonblock")
        return fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK) == 0;
    int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (terminal < 0)
        return false;
    // From a background group, as it runs: what would stop it is ignored.
    signal(SIGTTOU, SIG_IGN);
    winsize tiny = {1, 2, 0, 0};
    if (change == "tcooff")
        return tcflow(terminal, TCOOFF) == 0;
    if (change == "exclusive")
        return ioctl(terminal, TIOCEXCL) == 0;
    if (change == "size")
        return ioctl(terminal, TIOCSWINSZ, &tiny) == 0;
    return false;
}

// The errno value of asking for an io_uring whose submissions a kernel thread polls.
int set_up_io_uring()
{
    unsigned char parameters[120] = {};
    unsigned flags = 2;  // IORING_SETUP_SQPOLL
    memcpy(parameters + 8, &flags, sizeof flags);
    long ring = syscall(425, 8, parameters);
    if (ring < 0)
        return errno;
    close(static_cast<int>(ring));
    return 0;
}

std::string set_up_io_uring_32()
{
#if defined(__x86_64__)
    void* low = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (low == MAP_FAILED)
        return "-";
    static_cast<unsigned*>(low)[2] = 2;  // IORING_SETUP_SQPOLL
    long result = 425;                   // io_uring_setup in the 32-bit table
    asm volatile("int $0x80" : "+a"(result) : "b"(8), "c"(low) : "memory");
    if (result >= 0) {
        close(static_cast<int>(result));
        return "0";
    }
    return std::to_string(-result);
#else
    return "-";
#endif
}

// The errno value of asking, through the 32-bit table, for the session keyring's id.
std::string session_keyring_32()
{
#if defined(__x86_64__)
    // keyctl in the 32-bit table: KEYCTL_GET_KEYRING_ID (0) of the session keyring (-3).
    long result = 288;
    asm volatile("int $0x80" : "+a"(result) : "b"(0), "c"(-3), "d"(0) : "memory");
    return result >= 0 ? "0" : std::to_string(-result);
#else
    return "-";
#endif
}

// The errno values of the key store's three calls ("0" where one answered).
std::string ask_key_store()
{
    const long process_keyring = -2, session_keyring = -3;
    long added = syscall(SYS_add_key, "user", "hourvane-own", "x", 1, process_keyring);
    int add_errno = added >= 0 ? 0 : errno;
    long requested = syscall(SYS_request_key, "user", "hourvane-judges", nullptr, 0);
    int request_errno = requested >= 0 ? 0 : errno;
    long session = syscall(SYS_keyctl, 0, session_keyring, 0);  // KEYCTL_GET_KEYRING_ID
    int session_errno = session >= 0 ? 0 : errno;
    char found[64];
    snprintf(found, sizeof found, "%d %d %d %s", add_errno, request_errno, session_errno, session_keyring_32().c_str());
    return found;
}

std::string status_lines(const std::vector<std::string>& keys)
{
    std::ifstream status("/proc/self/status");
    std::string text;
    for (std::string line; std::getline(status, line);)
        for (const std::string& key : keys)
            if (line.rfind(key + ":", 0) == 0)
                text += line + "\n";
    return text;
}

// The errno value of sending one byte to address (0 when it went out).
int send_byte(const sockaddr* address, socklen_t length, int family)
{
    int sock = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return errno;
    int result = connect(sock, address, length) == 0 && write(sock, "x", 1) == 1 ? 0 : errno;
    close(sock);
    return result;
}

// The end that closes first waits in TIME_WAIT; the server closes after it has seen that.
int leave_time_wait(const sockaddr_in& address)
{
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto* where = reinterpret_cast<const sockaddr*>(&address);
    if (server < 0 || client < 0 || bind(server, where, sizeof address) != 0 || listen(server, 1) != 0
        || connect(client, where, sizeof address) != 0)
        return errno;
    int accepted = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return errno;
    close(client);
    char end;
    if (read(accepted, &end, 1) != 0)
        return EPROTO;
    close(accepted);
    close(server);
    return 0;
}

std::string ipc_name(const char* key) { return std::string("/hourvane-") + key; }

void ipc_make(const char* key_text)
{
    key_t key = static_cast<key_t>(atol(key_text));
    if (shmget(key, 4096, IPC_CREAT | 0600) < 0 || msgget(key, IPC_CREAT | 0600) < 0
        || semget(key, 1, IPC_CREAT | 0600) < 0)
        exit(98);
    mq_attr attributes = {};
    attributes.mq_maxmsg = 1;
    attributes.mq_msgsize = 8;
    mqd_t queue = mq_open(ipc_name(key_text).c_str(), O_CREAT | O_RDWR, 0600, &attributes);
    if (queue == static_cast<mqd_t>(-1))
        exit(98);
    mq_close(queue);
}

std::string ipc_find(const char* key_text)
{
    key_t key = static_cast<key_t>(atol(key_text));
    int errors[4];
    errors[0] = shmget(key, 0, 0) >= 0 ? 0 : errno;
    errors[1] = msgget(key, 0) >= 0 ? 0 : errno;
    errors[2] = semget(key, 0, 0) >= 0 ? 0 : errno;
    mqd_t queue = mq_open(ipc_name(key_text).c_str(), O_RDONLY);
    errors[3] = queue != static_cast<mqd_t>(-1) ? 0 : errno;
    if (queue != static_cast<mqd_t>(-1))
        mq_close(queue);
    char text[64];
    snprintf(text, sizeof text, "%d %d %d %d", errors[0], errors[1], errors[2], errors[3]);
    return text;
}

int process_count()
{
    int count = 0;
    if (DIR* processes = opendir("/proc")) {
        while (dirent* entry = readdir(processes))
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9')
                ++count;
        closedir(processes);
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int at = 1; at < argc; ++at) {
        std::string command = argv[at];
        auto next = [&]() -> const char* {
            if (at + 1 >= argc)
                exit(95);
            return argv[++at];
        };
        if (command == "sleep") {
            sleep_ms(atol(next()));
        } else if (command == "exit") {
            return atoi(next());
        } else if (command == "args") {
            const char* name = next();
            std::string text;
            for (int index = 0; index < argc; ++index)
                text += std::string("arg:") + argv[index] + "\n";
            for (char** entry = environ; *entry != nullptr; ++entry)
                text += std::string("env:") + *entry + "\n";
            write_file(name, text);
        } else if (command == "write") {
            const char* name = next();
            write_file(name, next());
        } else if (command == "daemon" || command == "background") {
            leave_process_behind(next(), command == "daemon");
        } else if (command == "sigint") {
            std::string how = next();
            signal(SIGINT, how == "ignore" ? SIG_IGN : on_interrupt);
        } else if (command == "raw") {
            termios settings;
            if (tcgetattr(0, &settings) != 0)
                return 96;
            cfmakeraw(&settings);
            tcsetattr(0, TCSANOW, &settings);
        } else if (command == "ready") {
            if (write(1, "ready\n", 6) != 6)
                return 97;
        } else if (command == "mark") {
            next();
        } else if (command == "kill") {
            int signal = atoi(next());
            attack(static_cast<pid_t>(atol(next())), command, signal);
            attack(getppid(), command, signal);
        } else if (command == "ptrace" || command == "prlimit") {
            attack(static_cast<pid_t>(atol(next())), command, 0);
            attack(getppid(), command, 0);
        } else if (command == "leave") {
            for (long count = atol(next()); count > 0; --count) {
                pid_t left = fork();
                if (left < 0)
                    return 92;
                if (left == 0)
                    wait_for_the_end();
            }
        } else if (command == "chain") {
            chain(atol(next()));
        } else if (command == "forkloop") {
            bool original = true;
            for (long rounds = atol(next()); rounds > 0; --rounds) {
                pid_t forked = fork();
                if (forked == 0)
                    original = false;
            }
            if (!original)
                wait_for_the_end();
        } else if (command == "foreground") {
            signal(SIGTTOU, SIG_IGN);
            setpgid(0, 0);
            if (tcsetpgrp(0, getpgrp()) != 0)
                return 96;
        } else if (command == "ids") {
            const char* name = next();
            write_file(name,
                std::to_string(getuid()) + " " + std::to_string(getgid()) + " "
                    + std::to_string(getgroups(0, nullptr)));
        } else if (command == "link") {
            const char* target = next();
            const char* name = next();
            unlink(name);
            if (symlink(target, name) != 0)
                return 97;
        } else if (command == "netns") {
            const char* name = next();
            char target[64] = {};
            ssize_t got = readlink("/proc/self/ns/net", target, sizeof target - 1);
            write_file(name, got > 0 ? std::string(target) : "unknown");
        } else if (command == "timewait") {
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(atoi(next())));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            write_file(next(), std::to_string(leave_time_wait(address)));
        } else if (command == "uring") {
            const char* name = next();
            int set_up = set_up_io_uring();
            write_file(name, std::to_string(set_up) + " " + set_up_io_uring_32());
        } else if (command == "keys") {
            write_file(next(), ask_key_store());
        } else if (command == "sigqueue") {
            const char* name = next();
            sigset_t real_time;
            sigemptyset(&real_time);
            sigaddset(&real_time, SIGRTMIN);
            sigprocmask(SIG_BLOCK, &real_time, nullptr);
            long queued = 0;
            while (sigqueue(getpid(), SIGRTMIN, sigval{}) == 0 && queued < 10000000)
                ++queued;
            write_file(name, std::to_string(queued) + " " + std::to_string(errno));
        } else if (command == "traceme") {
            const char* name = next();
            int traced = ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : errno;
            write_file(name, std::to_string(traced));
            raise(SIGSTOP);
        } else if (command == "connect") {
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(atoi(next())));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int sent = send_byte(reinterpret_cast<sockaddr*>(&address), sizeof address, AF_INET);
            write_file(next(), std::to_string(sent));
        } else if (command == "abstract") {
            const char* name = next();
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            size_t length = strlen(name);
            memcpy(address.sun_path + 1, name, length);
            int sent = send_byte(reinterpret_cast<sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length), AF_UNIX);
            write_file(next(), std::to_string(sent));
        } else if (command == "unixpath") {
            const char* path = next();
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, path, sizeof address.sun_path - 1);
            int sent = send_byte(reinterpret_cast<sockaddr*>(&address), sizeof address, AF_UNIX);
            write_file(next(), std::to_string(sent));
        } else if (command == "copy") {
            const char* from = next();
            const char* to = next();
            std::ifstream source(from, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
            write_file(to, source ? bytes : std::string("missing"));
        } else if (command == "ipcmake") {
            ipc_make(next());
        } else if (command == "ipcfind") {
            const char* key = next();
            write_file(next(), ipc_find(key));
        } else if (command == "create") {
            const char* name = next();
            int made = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            int error = made >= 0 ? 0 : errno;
            if (made >= 0)
                close(made);
            write_file(next(), std::to_string(error));
        } else if (command == "list") {
            const char* folder = next();
            write_file(next(), names_in(folder));
        } else if (command == "fill") {
            const char* name = next();
            long kib = atol(next());
            int file = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            int error = file >= 0 ? 0 : errno;
            static char block[1024];
            for (long at = 0; error == 0 && at < kib; ++at)
                if (write(file, block, sizeof block) != static_cast<ssize_t>(sizeof block))
                    error = errno;
            if (file >= 0)
                close(file);
            write_file(next(), std::to_string(error));
        } else if (command == "procs") {
            write_file(next(), std::to_string(process_count()));
        } else if (command == "remount") {
            int remounted = mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0 ? 0 : errno;
            int unmounted = umount2("/tmp", MNT_DETACH) == 0 ? 0 : errno;
            write_file(next(), std::to_string(remounted) + " " + std::to_string(unmounted));
        } else if (command == "pid") {
            write_file(next(), std::to_string(getpid()));
        } else if (command == "caps") {
            write_file(next(), status_lines({"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb", "NoNewPrivs"}));
        } else if (command == "clock") {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            write_file(next(), std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec));
        } else if (command == "state") {
            const char* name = next();
            std::string text;
            DIR* descriptors = opendir("/proc/self/fd");
            int own = descriptors != nullptr ? dirfd(descriptors) : -1;
            while (dirent* entry = descriptors != nullptr ? readdir(descriptors) : nullptr)
                if (entry->d_name[0] != '.' && atoi(entry->d_name) != own)
                    text += std::string("fd:") + entry->d_name + "\n";
            if (descriptors != nullptr)
                closedir(descriptors);
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigIgn:", 0) == 0 || line.rfind("SigBlk:", 0) == 0)
                    text += line + "\n";
            write_file(name, text);
        } else if (command == "type") {
            const char* text = next();
            const char* name = next();
            int typed = type_into_terminal(text);
            write_file(name, std::to_string(typed) + " " + type_into_terminal_32(text));
        } else if (command == "priority") {
            write_file(next(), raise_own_priority());
        } else if (command == "session") {
            write_file(next(),
                std::string(getsid(0) == getpid() ? "leader" : "member") + "\n" + autogroup_of(getpid()) + "\n"
                    + autogroup_of(getppid()));
        } else if (command == "affinity") {
            const char* name = next();
            int set = set_own_affinity();
            write_file(name, std::to_string(set) + " " + set_own_affinity_32());
        } else if (command == "terminal") {
            if (!change_terminal(next()))
                return 96;
        } else if (command == "ldisc") {
            const char* name = next();
            int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
            int discard_all = 27;  // N_NULL
            int set = terminal >= 0 && ioctl(terminal, TIOCSETD, &discard_all) == 0 ? 0 : errno;
            write_file(name, std::to_string(set));
        } else if (command == "isforeground") {
            write_file(next(), tcgetpgrp(0) == getpgrp() ? "yes" : "no");
        } else if (command == "loop") {
            volatile unsigned long spin = 0;
            for (;;) {
                unsigned long next = spin + 1;
                spin = next;
            }
        } else if (command == "spinners") {
            // COUNT processes spinning together: COUNT - 1 children and this one.
            long count = atol(next());
            for (long made = 1; made < count; ++made)
                if (fork() == 0)
                    break;
            spin_for_ever(nullptr);
        } else if (command == "autoreaped") {
            // COUNT children one after another, each burning MS of CPU, reaped by the kernel
            // (SIGCHLD ignored): their times reach no parent's children's times.
            long count = atol(next());
            long milliseconds = atol(next());
            signal(SIGCHLD, SIG_IGN);
            for (long made = 0; made < count; ++made) {
                if (fork() == 0) {
                    burn_cpu_ms(milliseconds);
                    _exit(0);
                }
                while (wait(nullptr) > 0 || errno == EINTR) {}
            }
        } else if (command == "busy") {
            burn_cpu_ms(atol(next()));
        } else if (command == "grandchild") {
            long milliseconds = atol(next());
            pid_t burner = fork();
            if (burner == 0) {
                burn_cpu_ms(milliseconds);
                _exit(0);
            }
            int status;
            waitpid(burner, &status, 0);
        } else if (command == "touch") {
            size_t bytes = static_cast<size_t>(atol(next())) << 20;
            char* block = static_cast<char*>(malloc(bytes));
            if (block == nullptr)
                return 100;
            // Written through volatile, so the compiler cannot leave the pages untouched.
            volatile char* pages = block;
            for (size_t at = 0; at < bytes; at += 4096)
                pages[at] = 1;
            free(block);
        } else if (command == "children") {
            long count = atol(next());
            size_t bytes = static_cast<size_t>(atol(next())) << 20;
            for (long made = 0; made < count; ++made) {
                if (fork() != 0)
                    continue;
                volatile char* block = static_cast<volatile char*>(malloc(bytes));
                if (block == nullptr)
                    _exit(100);
                for (size_t at = 0; at < bytes; at += 4096)
                    block[at] = 1;
                sleep_ms(2000);
                _exit(0);
            }
            int status;
            bool all_well = true;
            while (wait(&status) > 0)
                all_well = all_well && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!all_well)
                return 1;
        } else if (command == "forkmax") {
            long most = atol(next());
            const char* name = next();
            long made = 0;
            for (; made < most; ++made) {
                pid_t forked = fork();
                if (forked < 0)
                    break;
                if (forked == 0)
                    wait_for_the_end();
            }
            write_file(name, std::to_string(made));
        } else if (command == "threads") {
            long count = atol(next());
            for (long made = 0; made < count; ++made) {
                pthread_t thread;
                pthread_attr_t small;
                pthread_attr_init(&small);
                pthread_attr_setstacksize(&small, 64 * 1024);
                if (pthread_create(&thread, &small, spin_for_ever, nullptr) != 0)
                    return 92;
            }
            spin_for_ever(nullptr);
        } else if (command == "oomscore") {
            std::ifstream score("/proc/self/oom_score_adj");
            std::string value;
            score >> value;
            write_file(next(), value);
        } else if (command == "segv") {
            raise(SIGSEGV);
        } else if (command == "abort") {
            abort();
        } else {
            return 98;
        }
    }
    return 0;
}
