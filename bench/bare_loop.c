/* The bare loop of the judge's benchmarks: every test's runner and scorer with both reports and
   nothing else, started and pinned as hourvane-judge's jobs start and pin them. JOBS workers,
   one per job slot, each with one core (the slot's, in the order of the cores this process may
   run on, as the job's helper takes its core) that the runner keeps the program on
   (HOURVANE_CORE), the worker itself unpinned, each judging every JOBS-th contestant
   in a fresh work folder of its own; every program is started as the helper starts it
   (posix_spawn: a clone that shares the memory until the exec, no shell), with its standard
   input from the test's input (the runner) or /dev/null (the scorer) and its output to
   /dev/null. Each worker makes the box's slowest pieces once, as the job's helper does (a
   loopback-only network namespace handed down as HOURVANE_NETWORK_FD, the group
   HOURVANE_GROUP_NAME), unless HOURVANE_JUDGE_SLOT_PIECES=0.
   Usage: bare_loop JOBS RUNNER SCORER CONTEST ALONE TESTS TASK... -- NAME...
     CONTEST/contestants/NAME/TASK.sh is the program, CONTEST/inputs/TASK.iN its input,
     CONTEST/answers the answers; ALONE/NAME becomes the work folder (made anew). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

enum { MOST_VARIABLES = 512 };

static const char* g_runner;
static const char* g_scorer;
static const char* g_contest;
static const char* g_alone;
static int g_tests;
static char g_core[32];
static char g_network[48];
static char g_group[64];

/* A loopback-only network namespace, its loopback up and no figures of earlier connections
   kept; the worker stays in its own. Its descriptor, or -1. */
static int slot_network(void) {
    int own = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC), made = -1;
    if (own < 0 || unshare(CLONE_NEWNET) != 0)
        return -1;
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct ifreq request = {0};
    memcpy(request.ifr_name, "lo", 3);
    int metrics = open("/proc/sys/net/ipv4/tcp_no_metrics_save", O_WRONLY | O_CLOEXEC);
    if (sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags |= IFF_UP)
        && ioctl(sock, SIOCSIFFLAGS, &request) == 0 && metrics >= 0 && write(metrics, "1\n", 2) == 2)
        made = open("/proc/self/ns/net", O_RDONLY);
    if (setns(own, CLONE_NEWNET) != 0)
        abort();
    return made;
}

/* Runs words in folder with the environment and these more variables; its exit status. */
static int run(char* const* words, const char* folder, const char* input, char* const* more) {
    char* environment[MOST_VARIABLES];
    int count = 0;
    for (char** entry = environ; *entry != NULL && count < MOST_VARIABLES - 8; ++entry)
        environment[count++] = *entry;
    for (; *more != NULL; ++more)
        if (**more != '\0')
            environment[count++] = *more;
    environment[count] = NULL;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child;
    int failed = posix_spawn(&child, words[0], &actions, NULL, words, environment);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        fprintf(stderr, "bare_loop: cannot start %s: %s\n", words[0], strerror(failed));
        exit(1);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        ;
    return status;
}

static void judge(const char* name, char** tasks, int task_count) {
    char work[4096], program[4096], input[4096], answers[4096];
    snprintf(work, sizeof work, "%s/%s", g_alone, name);
    if (mkdir(work, 0700) != 0) {
        perror(work);
        exit(1);
    }
    snprintf(answers, sizeof answers, "RES=%s/answers", g_contest);
    for (int task = 0; task < task_count; ++task) {
        snprintf(program, sizeof program, "%s/contestants/%s/%s.sh", g_contest, name, tasks[task]);
        for (int test = 1; test <= g_tests; ++test) {
            char run_report[300], test_report[300], task_word[300], number[32];
            snprintf(input, sizeof input, "%s/inputs/%s.i%d", g_contest, tasks[task], test);
            snprintf(run_report, sizeof run_report, "HOURVANE_REPORT=%s.%d.run", tasks[task], test);
            snprintf(test_report, sizeof test_report, "SCORER_REPORT=%s.%d.test", tasks[task], test);
            snprintf(task_word, sizeof task_word, "TASK=%s", tasks[task]);
            snprintf(number, sizeof number, "NO=%d", test);
            char* runner_words[] = {(char*)g_runner, "1", program, NULL};
            char* runner_more[] = {run_report, g_core, g_network, g_group, NULL};
            run(runner_words, work, input, runner_more);
            char* scorer_words[] = {(char*)g_scorer, NULL};
            char* scorer_more[] = {test_report, task_word, number, "MARK=1", answers, NULL};
            run(scorer_words, work, "/dev/null", scorer_more);
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 9) {
        fprintf(stderr, "usage: bare_loop JOBS RUNNER SCORER CONTEST ALONE TESTS TASK... -- NAME...\n");
        return 2;
    }
    int jobs = atoi(argv[1]);
    g_runner = argv[2];
    g_scorer = argv[3];
    g_contest = argv[4];
    g_alone = argv[5];
    g_tests = atoi(argv[6]);
    char** tasks = argv + 7;
    int task_count = 0;
    while (7 + task_count < argc && strcmp(tasks[task_count], "--") != 0)
        ++task_count;
    char** names = tasks + task_count + 1;
    int name_count = argc - (7 + task_count + 1);
    if (jobs < 1 || task_count == 0 || name_count < 0)
        return 2;
    if (mkdir(g_alone, 0700) != 0 && errno != EEXIST) {
        perror(g_alone);
        return 1;
    }
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    int cores[CPU_SETSIZE], core_count = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores[core_count++] = core;
    for (int slot = 1; slot <= jobs; ++slot) {
        pid_t worker = fork();
        if (worker < 0)
            return 1;
        if (worker > 0)
            continue;
        snprintf(g_core, sizeof g_core, "HOURVANE_CORE=%d", cores[(slot - 1) % core_count]);
        const char* pieces = getenv("HOURVANE_JUDGE_SLOT_PIECES");
        if (pieces == NULL || strcmp(pieces, "0") != 0) {
            int network = slot_network();
            if (network >= 0)
                snprintf(g_network, sizeof g_network, "HOURVANE_NETWORK_FD=%d", network);
            /* The runners sweep it away once this worker is gone. */
            snprintf(g_group, sizeof g_group, "HOURVANE_GROUP_NAME=hourvane-%ld-0", (long)getpid());
        }
        for (int at = slot - 1; at < name_count; at += jobs)
            judge(names[at], tasks, task_count);
        _exit(0);
    }
    int status, failed = 0;
    while (wait(&status) > 0)
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return failed;
}
