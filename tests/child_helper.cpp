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
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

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
    while (nanosleep(&left, &left) != 0) {
    }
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
    char byte;
    if (read(ready[0], &byte, 1) != 1)
        exit(94);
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
        } else if (command == "loop") {
            volatile unsigned long spin = 0;
            for (;;) {
                unsigned long next = spin + 1;
                spin = next;
            }
        } else {
            return 98;
        }
    }
    return 0;
}
