/* The floor under the runner's box: what starting /bin/true costs with nothing but the
   system calls the box is made of, so the runner's own start-up can be read against it.
   Mode 0: vfork and exec, as the runner without a box starts its child.
   Mode 1: a forked keeper that vforks and execs the child and waits for it.
   Mode 2: the same keeper as the first process of a new PID namespace (needs root). */
#define _GNU_SOURCE
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t start_true(void) {
    pid_t child = vfork();
    if (child == 0) {
        execl("/bin/true", "/bin/true", (char*)0);
        _exit(127);
    }
    return child;
}

int main(int argc, char** argv) {
    int mode = argc > 1 ? atoi(argv[1]) : 0;
    pid_t waited;
    int status;
    if (mode == 0) {
        waited = start_true();
    } else {
        waited = mode == 2 ? (pid_t)syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, 0, 0, 0, 0) : fork();
        if (waited == 0) {
            pid_t child = start_true();
            waitpid(child, &status, 0);
            _exit(0);
        }
    }
    if (waited < 0 || waitpid(waited, &status, 0) < 0) return 1;
    return 0;
}
