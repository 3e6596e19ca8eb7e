/* What each piece of the runner's box costs the kernel to make: a keeper made with the
   namespaces named on the command line, which exits at once, made and reaped N times, and with
   "group" a v1 group made in each of the memory and pids hierarchies, the keeper moved into
   it before it exits, and the group removed (the runner's split layout), or with "reuse" one
   group per hierarchy made once and entered by every keeper (what a job slot's group would
   cost a run). With --at-once P, P processes do it at the same time, each on a core of its
   own where there are enough, as P job slots would. The mean per keeper over all processes is
   printed in microseconds. Needs root (or a user namespace among them, without groups).
   Usage: box_namespace_cost N [--at-once P] [pid] [user] [net] [ipc] [mnt] [group | reuse] */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* This run's number in the group names: the first process's id. */
static long g_run;

static const char* const HIERARCHIES[] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup/pids"};
enum { HIERARCHY_COUNT = 2 };

static int write_number(const char* path, long number) {
    char text[32];
    int length = snprintf(text, sizeof text, "%ld\n", number);
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int done = write(fd, text, (size_t)length) == length ? 0 : -1;
    close(fd);
    return done;
}

/* The group folder of this worker in one hierarchy; round -1 names the one reused. */
static void group_path(char* path, size_t size, int hierarchy, int worker, int round) {
    snprintf(path, size, "%s/box-cost-%ld-%d-%d", HIERARCHIES[hierarchy], g_run, worker, round);
}

/* One worker: rounds keepers, each with the namespaces of flags and, as groups says (0 none,
   1 made and removed each time, 2 made once and entered), its groups. Seconds taken. */
static double worker_rounds(int rounds, unsigned long flags, int groups, int worker) {
    char path[256], procs[300];
    if (groups == 2) {
        for (int hierarchy = 0; hierarchy < HIERARCHY_COUNT; ++hierarchy) {
            group_path(path, sizeof path, hierarchy, worker, -1);
            if (mkdir(path, 0700) != 0 && errno != EEXIST) {
                perror(path);
                return -1;
            }
        }
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int round = 0; round < rounds; ++round) {
        if (groups == 1) {
            for (int hierarchy = 0; hierarchy < HIERARCHY_COUNT; ++hierarchy) {
                group_path(path, sizeof path, hierarchy, worker, round);
                if (mkdir(path, 0700) != 0) {
                    perror(path);
                    return -1;
                }
            }
        }
        int ready[2];
        if (groups != 0 && pipe2(ready, O_CLOEXEC) != 0)
            return -1;
        long keeper = syscall(SYS_clone, flags, 0, 0, 0, 0);
        if (keeper == 0) {
            if (groups != 0) {
                char byte;
                close(ready[1]);
                if (read(ready[0], &byte, 1) != 1)
                    _exit(1);
            }
            _exit(0);
        }
        if (keeper < 0) {
            perror("clone");
            return -1;
        }
        if (groups != 0) {
            close(ready[0]);
            for (int hierarchy = 0; hierarchy < HIERARCHY_COUNT; ++hierarchy) {
                group_path(path, sizeof path, hierarchy, worker, groups == 1 ? round : -1);
                snprintf(procs, sizeof procs, "%s/cgroup.procs", path);
                if (write_number(procs, keeper) != 0)
                    perror(procs);
            }
            /* A group reused is made like new: its peak counter reset, as a run would need. */
            if (groups == 2) {
                group_path(path, sizeof path, 0, worker, -1);
                snprintf(procs, sizeof procs, "%s/memory.max_usage_in_bytes", path);
                write_number(procs, 0);
            }
            if (write(ready[1], "x", 1) != 1)
                perror("write");
            close(ready[1]);
        }
        waitpid((pid_t)keeper, 0, 0);
        if (groups == 1) {
            for (int hierarchy = 0; hierarchy < HIERARCHY_COUNT; ++hierarchy) {
                group_path(path, sizeof path, hierarchy, worker, round);
                while (rmdir(path) != 0 && errno == EBUSY)
                    ;
            }
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (groups == 2) {
        for (int hierarchy = 0; hierarchy < HIERARCHY_COUNT; ++hierarchy) {
            group_path(path, sizeof path, hierarchy, worker, -1);
            while (rmdir(path) != 0 && errno == EBUSY)
                ;
        }
    }
    return (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
    g_run = (long)getpid();
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    int at_once = 1;
    int groups = 0;
    unsigned long flags = SIGCHLD;
    for (int at = 2; at < argc; ++at) {
        if (strcmp(argv[at], "--at-once") == 0 && at + 1 < argc) at_once = atoi(argv[++at]);
        else if (strcmp(argv[at], "pid") == 0) flags |= CLONE_NEWPID;
        else if (strcmp(argv[at], "user") == 0) flags |= CLONE_NEWUSER;
        else if (strcmp(argv[at], "net") == 0) flags |= CLONE_NEWNET;
        else if (strcmp(argv[at], "ipc") == 0) flags |= CLONE_NEWIPC;
        else if (strcmp(argv[at], "mnt") == 0) flags |= CLONE_NEWNS;
        else if (strcmp(argv[at], "group") == 0) groups = 1;
        else if (strcmp(argv[at], "reuse") == 0) groups = 2;
    }
    if (at_once < 1 || rounds < 1)
        return 2;
    /* Each worker's seconds, where the parent reads them. */
    double* seconds = mmap(0, sizeof(double) * (size_t)at_once, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (seconds == MAP_FAILED)
        return 1;
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    int cores[CPU_SETSIZE], core_count = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores[core_count++] = core;
    /* All start together: each waits for the pipe to close. */
    int go[2];
    if (pipe(go) != 0)
        return 1;
    for (int worker = 0; worker < at_once; ++worker) {
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            if (at_once > 1 && core_count > 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cores[worker % core_count], &one);
                sched_setaffinity(0, sizeof one, &one);
            }
            char byte;
            if (read(go[0], &byte, 1) != 0)
                _exit(1);
            seconds[worker] = worker_rounds(rounds, flags, groups, worker);
            _exit(seconds[worker] < 0);
        }
    }
    close(go[0]);
    close(go[1]);
    int failed = 0, status;
    while (wait(&status) > 0)
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed)
        return 1;
    double total = 0;
    for (int worker = 0; worker < at_once; ++worker)
        total += seconds[worker];
    printf("%.1f\n", total / at_once / rounds * 1e6);
    return 0;
}
