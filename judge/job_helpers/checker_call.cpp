// One checker's run, its verdict from its status and its words from its first line.
#include "judge/job_helpers/checker_call.h"

#include "judge/job_helpers/child_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/pidfd.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    // The status of a checker that gives a part of the marks.
    constexpr int POINTS_STATUS = 7;

    // The first number of WORDS, after a leading "points" where it has one: digits and
    // perhaps a fraction; empty when it has none.
    std::string points_in(const std::string& words)
    {
        std::size_t at = words.find_first_not_of(' ');
        if (at != std::string::npos && words.compare(at, 6, "points") == 0)
            at = words.find_first_not_of(' ', at + 6);
        if (at == std::string::npos)
            return "";
        std::size_t end = words.find_first_not_of("0123456789", at);
        if (end == at)
            return "";
        if (end != std::string::npos && words[end] == '.') {
            std::size_t fraction = words.find_first_not_of("0123456789", end + 1);
            end = fraction == end + 1 ? end : fraction;
        }
        return words.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

}  // namespace

CheckerProgram checker_program(const std::string& checker, const std::string& checkers, const std::string& contest)
{
    if (checker == "lines" || checker == "tokens")
        return {checkers + "/hourvane-check-" + checker, {}};
    // "float:0.001" passes "0.001" on as the checker's EPS.
    if (checker.rfind("float:", 0) == 0)
        return {checkers + "/hourvane-check-float", {checker.substr(6)}};
    // Any other word is cut after its first colon: "program:bin/check" leads to bin/check in the
    // contest folder. Without a colon, npos + 1 wraps to 0 and the whole word is the path.
    return {contest + "/" + checker.substr(checker.find(':') + 1), {}};
}

bool call_checker(const CheckerProgram& checker, const std::string& input, const std::string& output,
    const std::string& answer, const std::string& words_file, CheckerVerdict& verdict, std::string& why)
{
    std::vector<std::string> words{checker.path, input, output, answer};
    words.insert(words.end(), checker.after.begin(), checker.after.end());
    int file = open(words_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) {
        why = "cannot open " + words_file + ": " + std::strerror(errno);
        return false;
    }
    ChildRun run;
    run.words = std::move(words);
    run.output = file;
    run.error = file;
    pid_t pid = start_child(run, false, why);
    close(file);
    if (pid < 0)
        return false;
    // A checker that never ends would hold the contestant's judging for good.
    bool in_time = true;
    if (int handle = pidfd_open(pid, 0); handle >= 0) {
        struct pollfd end = {handle, POLLIN, 0};
        int ready;
        while ((ready = poll(&end, 1, checker.seconds * 1000)) < 0 && errno == EINTR) {}
        in_time = ready != 0;
        close(handle);
    }
    if (!in_time)
        kill(pid, SIGKILL);
    verdict.status = wait_child(pid);
    std::ifstream said(words_file, std::ios::binary);
    verdict.words.clear();
    std::getline(said, verdict.words);
    if (!verdict.words.empty() && verdict.words.back() == '\r')
        verdict.words.pop_back();
    if (!in_time) {
        verdict.verdict.clear();
        verdict.points.clear();
        verdict.words = "it ran past its " + std::to_string(checker.seconds) + " s and was ended";
        return true;
    }
    switch (verdict.status) {
    case 0: verdict.verdict = "accepted"; break;
    case 1: verdict.verdict = "wrong-answer"; break;
    case 2: verdict.verdict = "presentation-error"; break;
    case POINTS_STATUS: verdict.verdict = "points"; break;
    default: verdict.verdict.clear();
    }
    verdict.points.clear();
    if (verdict.status == POINTS_STATUS) {
        verdict.points = points_in(verdict.words);
        if (verdict.points.empty())
            verdict.verdict.clear();
    }
    return true;
}

}  // namespace job_helpers
