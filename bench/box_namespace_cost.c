/* What each namespace of the runner's box costs: a keeper made with the namespaces named on the
   command line, which exits at once, made and reaped N times; the mean per keeper is printed
   in microseconds. Needs root (or a user namespace among them).
   Usage: box_namespace_cost N [pid] [user] [net] [ipc] [mnt] */
#define _GNU_SOURCE
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    unsigned long flags = SIGCHLD;
    for (int at = 2; at < argc; ++at) {
        if (strcmp(argv[at], "pid") == 0) flags |= CLONE_NEWPID;
        else if (strcmp(argv[at], "user") == 0) flags |= CLONE_NEWUSER;
        else if (strcmp(argv[at], "net") == 0) flags |= CLONE_NEWNET;
        else if (strcmp(argv[at], "ipc") == 0) flags |= CLONE_NEWIPC;
        else if (strcmp(argv[at], "mnt") == 0) flags |= CLONE_NEWNS;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int round = 0; round < rounds; ++round) {
        long keeper = syscall(SYS_clone, flags, 0, 0, 0, 0);
        if (keeper == 0)
            _exit(0);
        if (keeper < 0) {
            perror("clone");
            return 1;
        }
        waitpid((pid_t)keeper, 0, 0);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double us = ((end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec)) / 1e3 / rounds;
    printf("%.1f\n", us);
    return 0;
}
