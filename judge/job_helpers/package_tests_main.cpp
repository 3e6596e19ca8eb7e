// hourvane-judge-package-test REQUEST WORK: judges one program on the tests of a problem
// package, as REQUEST (package_request.h) asks, one after another. Per test N (its place in
// REQUEST, from 1) it keeps in WORK: reports/N.run (the runner's report), outputs/N.out (the
// program's standard output, but for an interactive test) and outputs/N.stderr, validator/N/
// (the validator's folder, its feedback in it) and reports/N.result, key:value lines: test,
// outcome (AC WA TLE MLE OLE RTE JE), and where they apply validator-status, validator-failure,
// judge-message (C-escaped) and score. Exit 0 when every test was judged, 1 when the request
// is wrong or a test could not be judged (said on standard error), 143 after a stop signal.
#include "judge/job_helpers/child_run.h"
#include "judge/job_helpers/interactive_run.h"
#include "judge/job_helpers/package_request.h"
#include "judge/job_helpers/report_file.h"
#include "judge/job_helpers/test_files.h"
#include "judge/job_helpers/validator_call.h"
#include "judge/job_helpers/work_folder.h"
#include "reports/report_keys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using job_helpers::PackageRequest;
using job_helpers::PackageTest;
using job_helpers::ValidatorEnd;

// A value of a key:value line, C-escaped as the reports escape theirs.
std::string escaped(const std::string& text)
{
    std::string result;
    for (unsigned char byte : text) {
        switch (byte) {
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\\': result += "\\\\"; break;
        default:
            if (byte < 32 || byte >= 127) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                result += hex;
            } else {
                result += static_cast<char>(byte);
            }
        }
    }
    return result;
}

bool write_file(const std::string& path, const std::string& text)
{
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(file) == 0 && written;
}

class PackageJudging {
public:
    PackageJudging(const PackageRequest& request, const std::string& work)
        : m_request(request)
        , m_work(work)
    {
    }

    int judge()
    {
        for (const std::string& folder : {m_work, job_helpers::work_path(m_work, work_folder::REPORTS),
                 job_helpers::work_path(m_work, work_folder::OUTPUTS),
                 job_helpers::work_path(m_work, work_folder::VALIDATOR)}) {
            if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
                return fail("cannot make " + folder + ": " + std::strerror(errno));
        }
        for (std::size_t index = 0; index < m_request.tests.size(); ++index) {
            if (int status = judge_test(m_request.tests[index], std::to_string(index + 1)); status != 0)
                return status;
        }
        return 0;
    }

private:
    int fail(const std::string& why)
    {
        std::fprintf(stderr, "hourvane-judge-package-test: %s\n", why.c_str());
        return 1;
    }

    job_helpers::ChildRun runner_run(const std::string& number) const
    {
        job_helpers::ChildRun run;
        run.words = {m_request.runner, m_request.seconds};
        run.words.insert(run.words.end(), m_request.program.begin(), m_request.program.end());
        run.variables
            = {{"HOURVANE_REPORT", job_helpers::work_path(m_work, work_folder::PACKAGE_RUN_REPORT, "", number)},
                {"HOURVANE_REPORT_AS_WRITTEN", "1"}, {"HOURVANE_MEMORY", m_request.memory},
                {"HOURVANE_OUTPUT", m_request.output}, {"HOURVANE_PROCESSES", "64"},
                {"HOURVANE_HIDE", m_request.box ? m_request.hide : ""},
                {"HOURVANE_REQUIRE_BOX", m_request.box ? "1" : ""}, {"HOURVANE_USER", m_request.user}};
        // The CPU limit and the wall limit above it, where the request gives them.
        if (!m_request.cpu_ms.empty())
            run.variables.insert(
                run.variables.end(), {{"HOURVANE_CPU_MS", m_request.cpu_ms}, {"HOURVANE_WALL_MS", m_request.wall_ms}});
        run.folder = m_request.folder;
        run.error_file = job_helpers::work_path(m_work, work_folder::PACKAGE_ERRORS, "", number);
        run.ignore_interrupts = true;
        return run;
    }

    job_helpers::ValidatorRequest validator_request(const PackageTest& test, const std::string& number) const
    {
        job_helpers::ValidatorRequest request;
        request.program = m_request.validator;
        request.input = test.input;
        request.answer = test.answer;
        request.flags = test.flags;
        request.folder = job_helpers::work_path(m_work, work_folder::VALIDATOR) + "/" + number;
        request.limits = m_request.validator_limits;
        return request;
    }

    int judge_test(const PackageTest& test, const std::string& number)
    {
        if (job_helpers::stop_asked())
            return 143;
        std::string why;
        job_helpers::ChildRun run = runner_run(number);
        job_helpers::ValidatorRequest validation = validator_request(test, number);
        ValidatorEnd validator;
        bool validated = false;
        bool program_first = true;
        int status = 0;
        if (m_request.interactive) {
            job_helpers::InteractiveEnd end;
            if (!job_helpers::run_interactive(run, validation, end, why))
                return fail("test " + test.name + ": " + why);
            status = end.runner_status;
            validator = end.validator;
            validated = true;
            program_first = end.program_first;
        } else {
            const std::string output = job_helpers::work_path(m_work, work_folder::PACKAGE_OUTPUT, "", number);
            int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (file < 0)
                return fail("cannot open " + output + ": " + std::strerror(errno));
            run.input = test.input;
            run.output = file;
            status = job_helpers::run_child(run, true, why);
            close(file);
        }
        if (job_helpers::stop_asked())
            return 143;
        if (status != 0)
            return fail("test " + test.name + ": "
                + (status < 0 ? why : "the runner ended with status " + std::to_string(status)));
        const std::string report
            = job_helpers::report_text(job_helpers::work_path(m_work, work_folder::PACKAGE_RUN_REPORT, "", number));
        if (report.empty())
            return fail("test " + test.name + ": the runner wrote no run report");
        job_helpers::RunEnd program = job_helpers::run_end_of(job_helpers::value_in_report(report, report_keys::STATUS),
            job_helpers::value_in_report(report, report_keys::EXIT_SIGNAL),
            job_helpers::value_in_report(report, report_keys::OOM_KILLED) == "1");
        // A program that failed on the write its output limit refused it.
        if (!m_request.interactive && program == job_helpers::RunEnd::Crashed
            && job_helpers::at_output_limit(
                job_helpers::work_path(m_work, work_folder::PACKAGE_OUTPUT, "", number), m_request.output))
            program = job_helpers::RunEnd::OutputLimit;
        if (!m_request.interactive && program == job_helpers::RunEnd::Ok) {
            if (!job_helpers::call_validator(validation,
                    job_helpers::work_path(m_work, work_folder::PACKAGE_OUTPUT, "", number), validator, why))
                return fail("test " + test.name + ": the validator could not be started: " + why);
            validated = true;
            program_first = false;
        }
        std::string outcome;
        if (validated)
            outcome = job_helpers::interactive_outcome(program, validator.kind, program_first);
        else
            outcome = job_helpers::interactive_outcome(program, ValidatorEnd::Kind::Rejected, true);
        using job_helpers::report_line;
        std::string result
            = report_line(report_keys::TEST, escaped(test.name)) + report_line(report_keys::OUTCOME, outcome);
        if (validated) {
            result += report_line(report_keys::VALIDATOR_STATUS, std::to_string(validator.status));
            if (!validator.why.empty())
                result += report_line(report_keys::VALIDATOR_FAILURE, escaped(validator.why));
            if (!validator.judge_message.empty())
                result += report_line(report_keys::JUDGE_MESSAGE, escaped(validator.judge_message));
            if (validator.has_score)
                result += report_line(report_keys::SCORE, escaped(validator.score));
        }
        const std::string result_file = job_helpers::work_path(m_work, work_folder::PACKAGE_RESULT, "", number);
        if (!write_file(result_file, result))
            return fail("cannot write " + result_file);
        return 0;
    }

    const PackageRequest& m_request;
    const std::string m_work;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: hourvane-judge-package-test REQUEST WORK\n");
        return 1;
    }
    PackageRequest request;
    std::string why;
    if (!job_helpers::read_package_request(argv[1], request, why)) {
        std::fprintf(stderr, "hourvane-judge-package-test: %s\n", why.c_str());
        return 1;
    }
    // The runner writes its report from the program's folder: WORK is named from /.
    std::string work = argv[2];
    if (work.front() != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) {
            std::fprintf(stderr, "hourvane-judge-package-test: cannot name the current folder\n");
            return 1;
        }
        work = std::string(here) + "/" + work;
    }
    job_helpers::handle_stop_signals();
    return PackageJudging(request, work).judge();
}
