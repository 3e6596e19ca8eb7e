// The per-test loop of a judging job: lay out the input, run the program, keep its output and
// standard error, judge the output (the checker, then the scorer in the work folder, on the
// judge's own scoreboard and profit table, out of the program's reach).
#include "judge/job_helpers/contestant_tests.h"

#include "judge/job_helpers/boxed_validator.h"
#include "judge/job_helpers/case_variants.h"
#include "judge/job_helpers/checker_call.h"
#include "judge/job_helpers/child_run.h"
#include "judge/job_helpers/interactive_run.h"
#include "judge/job_helpers/languages.h"
#include "judge/job_helpers/package_task.h"
#include "judge/job_helpers/report_file.h"
#include "judge/job_helpers/run_folder.h"
#include "judge/job_helpers/slot_pieces.h"
#include "judge/job_helpers/test_files.h"
#include "judge/job_helpers/work_folder.h"
#include "reports/report_keys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace job_helpers {
namespace {

    // The profit table, which the program reads in its run folder and the scorer in the work
    // folder: the judge's own in both.
    const char* const PROFIT_TABLE = "PROFIT.DAT";
    const char* const PROFIT_TASK = "profit";
    // Scored test by test, every task but profit goes to the scorer under this name: its third
    // letter chooses a scoreboard line, and its output and answer are laid out under it.
    const char* const STAND_IN_TASK = "task";
    // A compile's own limits: seconds, memory and output in KiB, processes and threads.
    const char* const COMPILE_SECONDS = "30";
    const char* const COMPILE_MEMORY_KIB = "2097152";
    const char* const COMPILE_OUTPUT_KIB = "262144";
    const char* const COMPILE_PROCESSES = "256";
    // Where a task's source is compiled, in the run folder: built/N, N its place in the tasks.
    const char* const BUILT = "built";
    // The verdict on an output that a failed run left at its limit: an output limit exceeded.
    const char* const OUTPUT_LIMIT = "output-limit";
    // A scoreboard of zeros and empty lines, as the scorer saves one.
    const char* const EMPTY_SCOREBOARD = "0 0 0\r\n\r\n\r\n\r\n";

    bool has_bytes(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    }

    bool is_file(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    bool write_all(int file, const std::string& bytes)
    {
        for (std::size_t written = 0; written < bytes.size();) {
            ssize_t step = write(file, bytes.data() + written, bytes.size() - written);
            if (step < 0 && errno != EINTR)
                return false;
            if (step > 0)
                written += static_cast<std::size_t>(step);
        }
        return true;
    }

    bool append_to(const std::string& path, const std::string& bytes)
    {
        int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0)
            return false;
        bool written = write_all(file, bytes);
        return close(file) == 0 && written;
    }

    // A new file (whatever stood there removed first, never followed) holding BYTES.
    bool write_new(const std::string& path, const std::string& bytes, std::string& why)
    {
        if (!remove_path(path, why))
            return false;
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0) {
            why = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        bool written = write_all(file, bytes);
        if (close(file) != 0 || !written) {
            why = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // The judge's profit table in answers/, found in any letter case (the first in byte order);
    // empty when there is none.
    std::string profit_table_of(const std::string& answers)
    {
        std::vector<std::string> names;
        (void)names_in(answers, names);
        std::string found;
        for (const std::string& name : names) {
            if (same_name_ignoring_case(name, PROFIT_TABLE) && is_file(answers + "/" + name)
                && (found.empty() || name < found))
                found = name;
        }
        return found.empty() ? found : answers + "/" + found;
    }

    // The folders the box hides from a run: the job's list, and in a box of the judge's own
    // user the folder of every job's run folder as a whole. The box covers a hidden folder
    // that holds the working folder before it puts that folder back, so this job's own stays
    // in reach and the others are gone: one folder, however many jobs there are.
    std::string hidden_for_run(const JobSettings& job)
    {
        if (job.other_runs.empty())
            return job.hide;
        return job.hide.empty() ? job.other_runs : job.hide + ":" + job.other_runs;
    }

    // The environment of every program run for the contestant (its compiler's too), in place of
    // the judge's own (its secrets, the paths of its records, its login folder): what a program
    // needs, beside the runner's settings, which reach the runner alone.
    void name_the_environment(ChildRun& run)
    {
        run.named_environment = true;
        run.variables.insert(run.variables.end(),
            {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"HOME", "/tmp"}, {"TMPDIR", "/tmp"}});
    }

    // The memory limit of a task without one of its own, where the runner holds it for the box.
    constexpr const char* DEFAULT_MEMORY_KIB = "262144";

    const char* setting_or(const char* name, const char* otherwise)
    {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0' ? value : otherwise;
    }

    // The scorer's words on standard output when it stops, as one line: its line ends gone.
    // The exit statuses of the scorer's run-time stops: a value out of its range, an invalid
    // operation, an overflow.
    // The most of each output and standard error that the results keep.
    constexpr uint64_t KEPT_FILE_MOST = 65536;

    bool is_run_time_stop(int status) { return status == 201 || status == 207 || status == 215; }

    std::string stop_words(std::string said)
    {
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        std::string words;
        for (char letter : said) {
            if (letter != '\r')
                words += letter;
        }
        return words;
    }

    // Whether a run took more CPU time than TASK allows. The runner ends a run at the limit
    // where a group counts the box's CPU time; elsewhere only the kernel's limit of whole
    // seconds holds, and a run can end by itself between the two.
    bool over_cpu_limit(const TaskToJudge& task, const std::string& run_facts)
    {
        if (task.cpu_ms.empty())
            return false;
        const double used_ms = std::strtod(value_in_report(run_facts, report_keys::TIME).c_str(), nullptr) * 1000;
        return used_ms > std::strtod(task.cpu_ms.c_str(), nullptr) + 0.5;
    }

    // A checker's POINTS as the scorer's marks: the whole part (the scorer keeps whole marks),
    // at most MARK.
    std::string marks_of(const std::string& points, const std::string& mark)
    {
        const std::string whole = points.substr(0, points.find('.'));
        const long given = std::strtol(whole.substr(0, 9).c_str(), nullptr, 10);
        const long most = std::strtol(mark.c_str(), nullptr, 10);
        return std::to_string(given < most ? given : most);
    }

    class Judging {
    public:
        explicit Judging(const JobSettings& job)
            : m_job(job)
            , m_answers(job.contest + "/answers")
            , m_table(profit_table_of(m_answers))
            , m_errors(".stderr")
            , m_board(work_path(job.work, work_folder::BOARD))
            , m_stdout(work_path(job.work, work_folder::STANDARD_OUTPUT))
            , m_run_stdout(".stdout")
        {
        }

        // The job's core, where it took one, holds the program; the runner itself starts anywhere.
        // And what hourvane-judge asks of every run's report.
        void add_core(ChildRun& run) const
        {
            if (m_job.core >= 0)
                run.variables.emplace_back("HOURVANE_CORE", std::to_string(m_job.core));
            // hourvane-judge puts the whole work folder on the disk once: no flush per run.
            if (const char* no_sync = std::getenv("HOURVANE_NO_SYNC"); no_sync != nullptr && *no_sync != '\0')
                run.variables.emplace_back("HOURVANE_NO_SYNC", no_sync);
            // The pieces of the box the job made once: the runner checks them clean for each run.
            if (m_job.slot_network >= 0) {
                run.passed = m_job.slot_network;
                run.variables.emplace_back("HOURVANE_NETWORK_FD", "3");
            }
            if (!m_job.slot_group.empty())
                run.variables.emplace_back("HOURVANE_GROUP_NAME", m_job.slot_group);
        }

        // The run folder laid out and entered, the tests judged, and the folder removed.
        int judge_in_run_folder(const std::vector<TaskToJudge>& tasks)
        {
            if (m_job.run_folder_root.empty())
                return judge(tasks);
            std::string why;
            const std::string run = work_path(m_job.run_folder_root, work_folder::RUN_FOLDER);
            int status = ALL_JUDGED;
            if (!make_run_folder(m_job.run_folder_root, m_job.programs, m_job.run_group, m_job.run_user, why))
                status = stop(why);
            else if (chdir(run.c_str()) != 0)
                status = stop("cannot enter the run folder " + run);
            else
                status = judge(tasks);
            // Gone before this process ends and its locks with it: the next job to take this
            // job's user finds nothing of it.
            if (chdir("/") != 0 || !remove_run_folder(m_job.run_folder_root, why))
                std::fprintf(stderr, "hourvane-judge: %s, %s\n", m_job.name.c_str(), why.c_str());
            return status;
        }

        ~Judging()
        {
            if (m_progress >= 0)
                close(m_progress);
        }
        Judging(const Judging&) = delete;
        Judging& operator=(const Judging&) = delete;

    private:
        int judge(const std::vector<TaskToJudge>& tasks)
        {
            std::string why;
            if (!put_table(why))
                return stop("cannot copy the profit table into the run folder");
            const std::string scoring_folder = m_job.test_by_test ? m_board : m_job.work;
            if (m_job.test_by_test && mkdir(m_board.c_str(), 0700) != 0 && errno != EEXIST)
                return stop("cannot make the folder " + m_board);
            if (!m_table.empty() && !lay_out_input(m_table, scoring_folder + "/" + PROFIT_TABLE, why, 0444))
                return stop("cannot copy the profit table into " + scoring_folder);
            // How many tests are judged, for hourvane-judge's progress on a terminal.
            m_progress = open(work_path(m_job.work, work_folder::PROGRESS).c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            int judged = 0;
            for (const TaskToJudge& task : tasks) {
                m_task = task.name;
                m_test = 0;
                if (!package_task_of(task, package_places(), m_package, why))
                    return stop(why);
                if (!m_package.folder.empty() && !m_job.test_by_test)
                    return stop("the task of a package is scored test by test");
                if (int status = prepare_program(task, &task - tasks.data()); status != ALL_JUDGED)
                    return status;
                for (m_test = 1; m_test <= task.tests; ++m_test) {
                    if (int status = judge_test(task); status != ALL_JUDGED)
                        return status;
                    tell_progress(++judged);
                }
            }
            // The standard error kept for the next run goes when it stayed empty: no test left
            // words in it.
            struct stat errors {};
            if (lstat(m_errors.c_str(), &errors) == 0 && S_ISREG(errors.st_mode) && errors.st_size == 0
                && !remove_path(m_errors, why))
                return stop(why);
            return ALL_JUDGED;
        }

        int judge_test(const TaskToJudge& task);

        // The folders a package task's files are named from on this machine.
        PackagePlaces package_places() const
        {
            PackagePlaces places{m_job.contest, "", m_job.checkers};
            places.validators = placed_path(m_job.validators, places);
            return places;
        }

        // The count of tests judged, written over the last: it only grows, so the file never
        // holds a longer count's end.
        void tell_progress(int judged)
        {
            if (m_progress < 0)
                return;
            const std::string count = std::to_string(judged) + "\n";
            (void)!pwrite(m_progress, count.data(), count.size(), 0);
        }
        int prepare_program(const TaskToJudge& task, std::ptrdiff_t index);
        int compile(const TaskToJudge& task, const Language& language, const std::string& folder,
            const std::string& source, const std::string& base);
        bool give_to_run_user(const std::string& path, mode_t mode);
        bool box_holds_memory();

        // The memory limit of a task's runs: the task's own, else 262144 KiB (256 MiB), so that
        // no run can take the machine's memory, where the runner holds a limit for the box as a
        // whole (a group). Without one it could hold it only for each process on its own: as
        // address space, which Java and Node.js exceed as they start, or as data, which Java's
        // thread stacks exceed; those runs get none.
        std::string memory_of(const TaskToJudge& task)
        {
            return task.memory.empty() ? memory_by_default(DEFAULT_MEMORY_KIB) : task.memory;
        }

        // A memory limit the judge sets by itself (one the organiser did not name, as a
        // compile's): only where the runner holds it for the box, as for a task's runs.
        std::string memory_by_default(const char* kib) { return box_holds_memory() ? kib : ""; }
        bool remove_what_the_program_left(std::string& why);
        int judge_not_compiled(const TaskToJudge& task, const std::string& run_report, const std::string& test_report);
        int judge_output(
            const TaskToJudge& task, const std::string& input, const std::string& output, CheckerVerdict& checked);
        int score(const TaskToJudge& task, const std::string& test_report);
        int run_scorer(const TaskToJudge& task, const std::string& answers, std::string& words, int& status);
        int score_without_output(const TaskToJudge& task, const std::string& answers, const std::string& judged,
            const std::string& test_report, const std::string& words, int& status);
        int judge_package_output(const TaskToJudge& task, const std::string& output, CheckerVerdict& checked);

        // The package's validator for the test being judged, in a folder of its own in the
        // work folder, never the program's.
        ValidatorRequest validator_request() const
        {
            const std::size_t index = static_cast<std::size_t>(m_test - 1);
            ValidatorRequest request;
            request.program = m_package.validator;
            request.input = m_package.inputs[index];
            request.answer = m_package.answers[index];
            request.flags = m_package.flags[index];
            request.folder = work_path(m_job.work, work_folder::VALIDATOR);
            request.limits = m_package.limits;
            return request;
        }

        // A package's own validator runs in the box where the programs do, in a folder of the
        // run folder's root beside the program's; the toolkit's default validator runs as the
        // judge's own checkers do.
        bool validator_boxed() const
        {
            return m_job.box && !m_job.run_folder_root.empty()
                && m_package.validator.front().rfind(m_job.checkers + "/", 0) != 0;
        }

        ValidatorBox validator_box(const TaskToJudge& task) const
        {
            ValidatorBox box;
            box.runner = m_job.runner;
            box.folder = m_job.run_folder_root + "/" + work_folder::VALIDATOR_BOX;
            box.built = package_places().validators + "/" + task.name;
            box.report = work_path(m_job.work, work_folder::VALIDATOR_RUN_REPORT);
            // Hidden beside what the programs' box hides: the program's run folder.
            const std::string hide = hidden_for_run(m_job);
            box.variables = {{"HOURVANE_USER", m_job.run_user},
                {"HOURVANE_HIDE",
                    (hide.empty() ? "" : hide + ":") + m_job.run_folder_root + "/" + work_folder::RUN_FOLDER},
                {"HOURVANE_REQUIRE_BOX", "1"}, {"HOURVANE_PROCESSES", "64"}};
            box.group = m_job.run_group;
            return box;
        }

        // The answer of the test being judged: the contest's, or the package's.
        std::string answer_file(const TaskToJudge& task) const
        {
            if (!m_package.folder.empty())
                return m_package.answers[static_cast<std::size_t>(m_test - 1)];
            return m_answers + "/" + task.name + ".r" + std::to_string(m_test);
        }

        bool put_table(std::string& why)
        {
            if (!remove_every_case({PROFIT_TABLE}, why))
                return false;
            return m_table.empty() || lay_out_input(m_table, PROFIT_TABLE, why, 0444);
        }

        // Says why the rest of this contestant cannot be judged, where hourvane-judge looks.
        int stop(const std::string& what)
        {
            std::string reason
                = "task " + m_task + ", test " + (m_test > 0 ? std::to_string(m_test) : "-") + ": " + what;
            struct stat status {};
            std::string why;
            if (stat(m_job.work.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
                && write_new(work_path(m_job.work, work_folder::NOT_JUDGED), reason + "\n", why))
                return NOT_JUDGED;
            std::fprintf(stderr, "hourvane-judge: %s, %s\n", m_job.name.c_str(), reason.c_str());
            return REASON_NOT_KEPT;
        }

        // Keeps FROM in the results as TO: a copy, cut at 64 KiB, and at what is left of the
        // contestant's whole bound for kept files (HOURVANE_JUDGE_KEPT_KIB, 65536 KiB by
        // default), so that no contestant's output fills the results' disk.
        bool keep_record(const std::string& from, const std::string& to, std::string& why)
        {
            const uint64_t whole = kept_bound_kib() * 1024;
            const uint64_t left = m_kept < whole ? whole - m_kept : 0;
            return keep_cut(from, to, left < KEPT_FILE_MOST ? left : KEPT_FILE_MOST, m_kept, why);
        }

        static uint64_t kept_bound_kib()
        {
            const char* value = std::getenv("HOURVANE_JUDGE_KEPT_KIB");
            if (value == nullptr || *value == '\0' || std::strspn(value, "0123456789") != std::strlen(value)
                || std::strlen(value) > 12)
                return 65536;
            return std::strtoull(value, nullptr, 10);
        }

        // Where a checker or a validator finds the whole output it judges: the work folder's,
        // out of the program's reach, and not the results' (which keep outputs cut).
        std::string checked_output() const { return work_path(m_job.work, work_folder::CHECKED_OUTPUT); }

        std::string kept_as(const char* name) const
        {
            return work_path(m_job.work, name, m_task, std::to_string(m_test));
        }

        // The task's name as the scorer is given it, and the folder it scores in.
        std::string scored_name(const TaskToJudge& task) const
        {
            return !m_job.test_by_test || task.name == PROFIT_TASK ? task.name : STAND_IN_TASK;
        }
        const std::string& scoring_folder() const { return m_job.test_by_test ? m_board : m_job.work; }

        // The file that holds the program's answer after its run: its standard output, kept
        // in the work folder, or the TASK.res it left in the run folder (as the scorer would
        // find it, in any letter case); empty when there is none.
        std::string answer_of(const TaskToJudge& task) const
        {
            if (task.answer_on_stdout)
                return is_file(m_stdout) ? m_stdout : "";
            return found_spelling(task.name + ".res");
        }

        const JobSettings& m_job;
        const std::string m_answers;
        const std::string m_table;
        const std::string m_errors;
        const std::string m_board;
        const std::string m_stdout;
        const std::string m_run_stdout;
        // The words the runner is given for the task's program, and, where its source did not
        // compile, the compiler's verdict in place of every run.
        std::vector<std::string> m_program_words;
        int m_progress = -1;
        // The marks a checker's points give the test being judged; empty: the task's mark.
        std::string m_test_mark;
        std::string m_not_compiled;
        // The verdict of the test's checker while the scorer judges the test; empty otherwise.
        CheckerVerdict m_checked;
        std::string m_task = "-";
        // Whether the runner holds a memory limit for the box here: unknown (-1) until asked.
        int m_box_holds_memory = -1;
        // The bytes of the contestant's outputs and standard errors kept so far.
        uint64_t m_kept = 0;
        int m_test = 0;
        // The task's package, where it is one, and the last interactive run's ends.
        PackageTask m_package;
        InteractiveEnd m_interaction;
    };

    int Judging::judge_test(const TaskToJudge& task)
    {
        if (stop_asked())
            return ENDED_BY_SIGNAL;
        m_test_mark.clear();
        const std::string test = std::to_string(m_test);
        const std::string output = task.name + ".res";
        const std::string input_copy = task.name + ".in";
        // The input made anew, readable by the program whatever the input's own mode; what
        // the program left under the output's name in any letter case goes, and the input's
        // too where the test has none.
        std::string why;
        if (!remove_what_the_program_left(why))
            return stop(why);
        std::string input = m_package.folder.empty() ? m_job.contest + "/inputs/" + task.name + ".i" + test
                                                     : m_package.inputs[static_cast<std::size_t>(m_test - 1)];
        std::vector<std::string> leftovers{output};
        if (is_file(input)) {
            if (!lay_out_input(input, input_copy, why))
                return stop("cannot lay out the test's input " + input_copy);
        } else {
            input = "/dev/null";
            leftovers.push_back(input_copy);
        }
        if (!remove_every_case(leftovers, why))
            return stop(why);

        const std::string run_report = work_path(m_job.work, work_folder::RUN_REPORT, task.name, test);
        const std::string test_report = work_path(m_job.work, work_folder::TEST_REPORT, task.name, test);
        if (!m_not_compiled.empty())
            return judge_not_compiled(task, run_report, test_report);
        const std::string output_kib
            = m_package.output_kib.empty() ? setting_or("HOURVANE_OUTPUT", "65536") : m_package.output_kib;
        ChildRun run;
        run.words = {m_job.runner, task.seconds};
        run.words.insert(run.words.end(), m_program_words.begin(), m_program_words.end());
        // The report's name is exact: the runner is spared the listing of every folder on its
        // path (/tmp among them) that a lookup in any letter case of a new file makes.
        run.variables = {{"HOURVANE_REPORT", run_report}, {"HOURVANE_REPORT_AS_WRITTEN", "1"},
            {"HOURVANE_USER", m_job.run_user}, {"HOURVANE_HIDE", m_job.box ? hidden_for_run(m_job) : ""},
            {"HOURVANE_REQUIRE_BOX", m_job.box ? "1" : ""}, {"HOURVANE_MEMORY", memory_of(task)},
            {"HOURVANE_PROCESSES", setting_or("HOURVANE_PROCESSES", "64")}, {"HOURVANE_OUTPUT", output_kib}};
        name_the_environment(run);
        add_core(run);
        // The limits on CPU time reach the runner only where the task has them.
        if (!task.cpu_ms.empty())
            run.variables.insert(
                run.variables.end(), {{"HOURVANE_CPU_MS", task.cpu_ms}, {"HOURVANE_WALL_MS", task.wall_ms}});
        // The program reads the copy in its run folder, never the contest's own file, which it
        // could write through /proc/self/fd/0 where it runs as the judge's user.
        run.input = input == "/dev/null" ? input : input_copy;
        // Standard error goes to a file of the run folder's, made anew by the job: the program's
        // descriptors name no folder of the judge's beyond its working folder.
        if (!remove_path(m_errors, why))
            return stop(why);
        // An answer on standard output goes to a file of the run folder's, made anew by the
        // job (the program's descriptors name no folder of the judge's beyond its working
        // folder), and is copied into the work folder from the job's own descriptor after the
        // run, never by its name; the output limit bounds it as a file.
        int captured = -1;
        if (task.answer_on_stdout && !m_package.interactive) {
            if (!write_new(m_run_stdout, "", why)
                || (captured = open(m_run_stdout.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC)) < 0)
                return stop("cannot lay out the standard output " + m_run_stdout);
            run.output = captured;
        }
        run.error_file = m_errors;
        run.new_session = m_job.new_session;
        run.ignore_interrupts = true;
        // An interactive test joins the program's standard input and output to the validator's.
        int status = -1;
        if (m_package.interactive)
            status = run_interactive(run, validator_request(), m_interaction, why) ? m_interaction.runner_status : -1;
        else
            status = run_child(run, true, why);
        const bool output_kept
            = captured < 0 || (keep_descriptor(captured, m_stdout, why) && remove_path(m_run_stdout, why));
        if (captured >= 0)
            close(captured);
        if (stop_asked())
            return ENDED_BY_SIGNAL;
        if (!output_kept)
            return stop("cannot keep the standard output: " + why);
        if (status < 0)
            return stop("cannot start Hourvane: " + why);
        if (status != 0)
            return stop("Hourvane ended with status " + std::to_string(status));
        // Read once for both of its values.
        const std::string run_facts = report_text(run_report);
        if (!is_file(run_report) || run_facts.empty())
            return stop("Hourvane wrote no run report (does it know HOURVANE_REPORT?)");
        const std::string run_log = work_path(m_job.work, work_folder::RUN_LOG);
        if (!append_to(run_log, value_in_report(run_facts, report_keys::TICKS) + "\r\n"))
            return stop("cannot append to " + run_log);

        // Only a program that ended by itself, in time and with exit code 0, is judged: the
        // output of any other is kept, and one of any letter case counts for nothing. The
        // output judged is moved into the work folder, where the scorer judges it: the one a
        // lookup ignoring case finds, as the scorer would, if it is a file of its own.
        CheckerVerdict checked;
        const std::string scored = scored_name(task);
        const std::string judged = scoring_folder() + "/" + scored + ".res";
        if (m_job.test_by_test && !remove_path(judged, why))
            return stop(why);
        // A run past its CPU limit is a time limit, however it ended: its output counts for
        // nothing.
        bool ran_well = value_in_report(run_facts, report_keys::STATUS) == "OK" && !over_cpu_limit(task, run_facts);
        if (m_package.interactive) {
            // Who ended first weighs: a failure of the program before the validator ended is
            // the run's; a verdict of the validator's otherwise.
            const std::string outcome
                = interactive_outcome(run_end_of(value_in_report(run_facts, report_keys::STATUS),
                                          value_in_report(run_facts, report_keys::EXIT_SIGNAL),
                                          value_in_report(run_facts, report_keys::OOM_KILLED) == "1"),
                    m_interaction.validator.kind, m_interaction.program_first);
            ran_well = outcome == "AC" || outcome == "WA" || outcome == "JE";
        }
        const std::string run_status = value_in_report(run_facts, report_keys::STATUS);
        if (!ran_well && !m_package.interactive && (run_status == "RE" || run_status == "SG")
            && !over_cpu_limit(task, run_facts)
            && at_output_limit(task.answer_on_stdout ? m_stdout : output, output_kib))
            checked = {0, OUTPUT_LIMIT, "", "the output reached its limit of " + output_kib + " KiB"};
        if (!ran_well) {
            const std::string left = task.answer_on_stdout ? m_stdout : output;
            if (!keep_record(left, kept_as(work_folder::KEPT_OUTPUT), why))
                return stop("cannot keep the output " + left);
            if (!remove_every_case({output}, why))
                return stop(why);
        } else if (task.checker != "exact") {
            if (int stopped = judge_output(task, input, judged, checked); stopped != ALL_JUDGED)
                return stopped;
        } else if (const std::string found = answer_of(task); !found.empty()) {
            if (!keep_output(found, judged, why))
                return stop("cannot keep the output " + found);
        }
        // The table the program reads is the judge's again for its next run.
        if (task.name == PROFIT_TASK && !put_table(why))
            return stop("cannot copy the profit table into the run folder");
        // The checker's verdict goes to the scorer, which records it in its report.
        m_checked = checked;
        const int scored_status = score(task, test_report);
        m_checked = {};
        if (scored_status != ALL_JUDGED)
            return scored_status;

        if (task.checker == "exact") {
            if (!keep_record(judged, kept_as(work_folder::KEPT_OUTPUT), why))
                return stop("cannot keep the output " + output);
        } else if (!checked.verdict.empty()) {
            // The stand-in goes: it holds the answer.
            if (!remove_path(judged, why))
                return stop(why);
        }
        if (has_bytes(m_errors) && !keep_record(m_errors, kept_as(work_folder::KEPT_ERRORS), why))
            return stop("cannot keep the standard error of the run: " + why);
        return ALL_JUDGED;
    }

    // Each test's run starts without what an earlier run made in the run folder (a link to
    // an earlier output, a file a later run would read): where the programs run as a user of
    // their own, everything there that is not the job's own goes. (Run as the judge's user,
    // what they made cannot be told from the job's.)
    bool Judging::remove_what_the_program_left(std::string& why)
    {
        if (m_job.run_user.empty())
            return true;
        std::vector<std::string> names;
        if (!names_in(".", names)) {
            why = std::string("cannot list the run folder: ") + std::strerror(errno);
            return false;
        }
        for (const std::string& name : names) {
            struct stat status {};
            if (lstat(name.c_str(), &status) == 0 && status.st_uid != geteuid() && !remove_path(name, why))
                return false;
        }
        return true;
    }

    // A root judge's runner always makes the box's group; one who is not root has it where the
    // machine delegates a group to its user, which one run of /bin/true in the box, with the
    // limit, tells (its report's memory-limit is box), once per job.
    bool Judging::box_holds_memory()
    {
        if (geteuid() == 0)
            return true;
        if (m_box_holds_memory < 0) {
            const std::string report = work_path(m_job.work, work_folder::MEMORY_PROBE);
            ChildRun run;
            run.words = {m_job.runner, "1", "/bin/true"};
            run.variables
                = {{"HOURVANE_REPORT", report}, {"HOURVANE_REPORT_AS_WRITTEN", "1"}, {"HOURVANE_USER", m_job.run_user},
                    {"HOURVANE_HIDE", m_job.box ? hidden_for_run(m_job) : ""}, {"HOURVANE_MEMORY", DEFAULT_MEMORY_KIB},
                    {"HOURVANE_PROCESSES", setting_or("HOURVANE_PROCESSES", "64")}};
            name_the_environment(run);
            add_core(run);
            run.error_file = m_errors;
            run.new_session = m_job.new_session;
            run.ignore_interrupts = true;
            std::string why;
            const int status = run_child(run, true, why);
            m_box_holds_memory
                = status == 0 && value_in_report(report_text(report), report_keys::MEMORY_LIMIT) == "box";
            (void)remove_path(report, why);
        }
        return m_box_holds_memory == 1;
    }

    // The run folder's PATH handed to the user the programs run as, where they have one: the
    // judge's with their group; a judge who is not root (its programs run as a subordinate id,
    // of no group of its own) gives others what the group would get.
    bool Judging::give_to_run_user(const std::string& path, mode_t mode)
    {
        if (!m_job.run_group)
            return chmod(path.c_str(), mode & 0700) == 0;
        if (geteuid() != 0)
            return chmod(path.c_str(), mode | ((mode & 070) >> 3)) == 0;
        return chown(path.c_str(), 0, *m_job.run_group) == 0 && chmod(path.c_str(), mode) == 0;
    }

    // The words the runner is given for the task's program: the program the job chose, else
    // the task's source of the languages table, compiled once here in built/N.
    int Judging::prepare_program(const TaskToJudge& task, std::ptrdiff_t index)
    {
        m_program_words = {task.program};
        m_not_compiled.clear();
        struct stat status {};
        std::vector<std::string> names;
        if (m_job.languages.empty() || task.program != "./program/" + task.name
            || lstat(("program/" + task.name).c_str(), &status) == 0 || !names_in("program", names))
            return ALL_JUDGED;
        // Only a file of its own is a source: never what a link names (the judge's files).
        names.erase(std::remove_if(names.begin(), names.end(),
                        [](const std::string& name) {
                            struct stat entry {};
                            return lstat(("program/" + name).c_str(), &entry) != 0 || !S_ISREG(entry.st_mode);
                        }),
            names.end());
        const Language* language = nullptr;
        const std::string source = source_of(task.name, names, m_job.languages, language);
        if (language == nullptr)
            return ALL_JUDGED;
        // The task's folder by its place in the tasks file, the source by the task's name.
        const std::string folder = std::string(BUILT) + "/" + std::to_string(index + 1);
        const std::string& base = task.name;
        std::string why;
        if ((mkdir(BUILT, 0700) != 0 && errno != EEXIST) || !give_to_run_user(BUILT, 0750)
            || mkdir(folder.c_str(), 0700) != 0 || !give_to_run_user(folder, 01770))
            return stop("cannot make the folder " + folder + " in the run folder");
        // A language that runs a class: its source named after its public class, as its
        // compiler requires.
        const bool runs_class = std::find(language->run.begin(), language->run.end(), "{class}") != language->run.end();
        const std::string public_class = runs_class ? public_class_of("program/" + source) : "";
        const std::string laid_out = (public_class.empty() ? base : public_class) + source.substr(task.name.size());
        if (!lay_out_input("program/" + source, folder + "/" + laid_out, why, 0644))
            return stop("cannot lay out the source " + source + ": " + why);
        if (!language->compile.empty()) {
            if (int stopped = compile(task, *language, folder, laid_out, base);
                stopped != ALL_JUDGED || !m_not_compiled.empty())
                return stopped;
        }
        Places places{folder + "/" + laid_out, folder + "/" + base, folder, base, ""};
        if (runs_class) {
            places.class_name = main_class(folder, base);
            if (places.class_name.empty()) {
                m_not_compiled = "no class " + task.name + " and not one class alone to run";
                return ALL_JUDGED;
            }
        }
        m_program_words = with_places(language->run, places);
        return ALL_JUDGED;
    }

    // The compile, under the runner in the box, in the source's folder, with limits of its
    // own; its words kept in WORK/outputs/TASK.compile and its report in reports/.
    int Judging::compile(const TaskToJudge& task, const Language& language, const std::string& folder,
        const std::string& source, const std::string& base)
    {
        std::string why;
        const std::string report = work_path(m_job.work, work_folder::COMPILE_REPORT, task.name);
        const std::string words = work_path(m_job.work, work_folder::COMPILE_WORDS, task.name);
        // The compiler's words go to a file of the run folder's, copied into the work folder
        // after the compile from this job's descriptor: none of the compile's descriptors
        // names a folder of the judge's beyond the run folder.
        const std::string said_here = folder + "/.compile";
        if (!write_new(said_here, "", why))
            return stop("cannot lay out " + said_here + ": " + why);
        int said = open(said_here.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (said < 0)
            return stop("cannot open " + said_here);
        ChildRun run;
        run.words = {m_job.runner, COMPILE_SECONDS};
        const std::vector<std::string> command = with_places(language.compile, Places{source, base, ".", base, ""});
        run.words.insert(run.words.end(), command.begin(), command.end());
        run.variables = {{"HOURVANE_REPORT", report}, {"HOURVANE_REPORT_AS_WRITTEN", "1"},
            {"HOURVANE_USER", m_job.run_user}, {"HOURVANE_HIDE", m_job.box ? hidden_for_run(m_job) : ""},
            {"HOURVANE_REQUIRE_BOX", m_job.box ? "1" : ""}, {"HOURVANE_MEMORY", memory_by_default(COMPILE_MEMORY_KIB)},
            {"HOURVANE_PROCESSES", COMPILE_PROCESSES}, {"HOURVANE_OUTPUT", COMPILE_OUTPUT_KIB}};
        name_the_environment(run);
        add_core(run);
        run.output = said;
        run.error = said;
        run.folder = folder;
        run.new_session = m_job.new_session;
        run.ignore_interrupts = true;
        int status = run_child(run, true, why);
        std::string not_kept;
        const bool words_kept = keep_descriptor(said, words, not_kept);
        close(said);
        if (stop_asked())
            return ENDED_BY_SIGNAL;
        if (status < 0)
            return stop("cannot start Hourvane to compile " + source + ": " + why);
        if (!words_kept || !remove_path(said_here, not_kept))
            return stop("cannot keep the compiler's words: " + not_kept);
        const std::string facts = report_text(report);
        if (status != 0 || facts.empty())
            return stop("Hourvane could not compile " + source + " (status " + std::to_string(status) + ")");
        const std::string ended = value_in_report(facts, report_keys::STATUS);
        // A compiler that ended by itself said why in its words; any other end is the runner's.
        if ((ended == "OK" && value_in_report(facts, report_keys::EXIT_CODE) != "0") || ended == "RE")
            m_not_compiled = "compile error (" + language.name + ")";
        else if (ended != "OK")
            m_not_compiled = "compile error (" + language.name + "): " + value_in_report(facts, report_keys::MESSAGE);
        return ALL_JUDGED;
    }

    // A test of a task whose source did not compile: no run, the compiler's verdict as its run
    // report, and no output for the scorer, who gives it its 0.
    int Judging::judge_not_compiled(
        const TaskToJudge& task, const std::string& run_report, const std::string& test_report)
    {
        std::string why;
        if (!write_new(run_report,
                report_line(report_keys::STATUS, "CE") + report_line(report_keys::MESSAGE, m_not_compiled), why))
            return stop("cannot write " + run_report + ": " + why);
        if (!remove_every_case({task.name + ".res"}, why))
            return stop(why);
        if (m_job.test_by_test && !remove_path(m_board + "/" + scored_name(task) + ".res", why))
            return stop(why);
        if (!m_job.test_by_test && !remove_path(m_job.work + "/" + task.name + ".res", why))
            return stop(why);
        return score(task, test_report);
    }

    // With the task's checker, judges the kept output of a run that ended OK and lays out the
    // output the scorer compares: the answer when accepted, one byte unlike the answer's first
    // when rejected, nothing when there was no output. A checker that ends otherwise than 0,
    // 1 or 2 stops the contestant's judging.
    int Judging::judge_output(
        const TaskToJudge& task, const std::string& input, const std::string& output, CheckerVerdict& checked)
    {
        if (!m_package.folder.empty())
            return judge_package_output(task, output, checked);
        std::string why;
        const std::string found = answer_of(task);
        // The checker judges the whole output, moved out of the run folder into the work
        // folder; the results keep at most its first 64 KiB, as of every other output.
        const std::string whole = checked_output();
        if (!remove_path(whole, why) || (!found.empty() && !keep_output(found, whole, why)))
            return stop("cannot keep the output " + found);
        if (!is_file(whole))
            return ALL_JUDGED;
        const std::string answer = m_answers + "/" + task.name + ".r" + std::to_string(m_test);
        CheckerProgram checker = checker_program(task.checker, m_job.checkers, m_job.contest);
        checker.seconds = std::max(1, std::atoi(setting_or("HOURVANE_JUDGE_CHECKER_SECONDS", "30")));
        const std::string words_file
            = work_path(m_job.work, work_folder::CHECKER_WORDS, task.name, std::to_string(m_test));
        const bool called = call_checker(checker, input, whole, answer, words_file, checked, why);
        std::string not_kept;
        if (!keep_record(whole, kept_as(work_folder::KEPT_OUTPUT), not_kept))
            return stop("cannot keep the output " + found + ": " + not_kept);
        if (!called)
            return stop("the checker " + checker.path + " could not be started: " + why);
        // A stop signal that came while it ran (a Ctrl-C ends it too) interrupts the test: the
        // checker's end says nothing of the checker.
        if (stop_asked())
            return ENDED_BY_SIGNAL;
        const std::string points = checked.verdict == "points" ? marks_of(checked.points, task.mark) : "";
        if (checked.verdict == "accepted" || (!points.empty() && points != "0")) {
            // Points are the marks the scorer gives this test for the answer laid out.
            m_test_mark = points;
            if (!lay_out_input(answer, output, why))
                return stop("cannot lay out the answer as " + task.name + ".res");
        } else if (!checked.verdict.empty()) {
            char first = 0;
            if (FILE* file = std::fopen(answer.c_str(), "rb")) {
                first = static_cast<char>(std::fgetc(file));
                std::fclose(file);
            }
            if (!write_new(output, first == 'x' ? "y" : "x", why))
                return stop("cannot lay out the rejected output as " + task.name + ".res");
        } else {
            return stop("the checker " + checker.path + " failed (status " + std::to_string(checked.status) + ")"
                + (checked.words.empty() ? "" : ": " + checked.words));
        }
        return ALL_JUDGED;
    }

    // The output of a package's test judged by its validator (already, in an interactive test),
    // and the stand-in laid out for the scorer as for a checker: the answer when accepted, a
    // byte unlike it when rejected or when the validator failed. A validator that failed is a
    // judge error of this test alone, named on standard error; the next test is judged.
    int Judging::judge_package_output(const TaskToJudge& task, const std::string& output, CheckerVerdict& checked)
    {
        std::string why;
        ValidatorEnd end;
        if (m_package.interactive) {
            end = m_interaction.validator;
        } else {
            // The validator judges the whole output, moved into the work folder; the results
            // keep at most its first 64 KiB.
            const std::string found = answer_of(task);
            const std::string whole = checked_output();
            if (!remove_path(whole, why) || (!found.empty() && !keep_output(found, whole, why)))
                return stop("cannot keep the output " + found);
            // No output at all is an empty one.
            if (!is_file(whole) && !write_new(whole, "", why))
                return stop(why);
            const bool called = validator_boxed()
                ? call_boxed_validator(validator_request(), validator_box(task), whole, end, why)
                : call_validator(validator_request(), whole, end, why);
            std::string not_kept;
            if (!keep_record(whole, kept_as(work_folder::KEPT_OUTPUT), not_kept))
                return stop("cannot keep the output " + found + ": " + not_kept);
            if (!called)
                return stop("the validator " + m_package.validator.front() + " could not be started: " + why);
        }
        const std::string feedback
            = (!m_package.interactive && validator_boxed() ? validator_box(task).folder
                                                           : work_path(m_job.work, work_folder::VALIDATOR))
            + "/feedback/judgemessage.txt";
        if (!keep_output(feedback, kept_as(work_folder::KEPT_JUDGE_MESSAGE), why))
            return stop("cannot keep the validator's judgemessage.txt: " + why);
        // Its copies of the test's answer go before the next run.
        if (!m_package.interactive && validator_boxed() && !remove_path(validator_box(task).folder, why))
            return stop(why);
        checked.status = end.status;
        checked.words = end.why.empty() ? end.judge_message.substr(0, end.judge_message.find('\n')) : end.why;
        const std::string answer = answer_file(task);
        if (end.kind == ValidatorEnd::Kind::Accepted) {
            checked.verdict = "accepted";
            if (!lay_out_input(answer, output, why))
                return stop("cannot lay out the answer as " + output);
            return ALL_JUDGED;
        }
        checked.verdict = end.kind == ValidatorEnd::Kind::Rejected ? "wrong-answer" : "judge-error";
        if (end.kind == ValidatorEnd::Kind::Failed)
            std::fprintf(stderr, "hourvane-judge: %s, task %s, test %d: judge error: the validator %s\n",
                m_job.name.c_str(), task.name.c_str(), m_test, end.why.c_str());
        char first = 0;
        if (FILE* file = std::fopen(answer.c_str(), "rb")) {
            first = static_cast<char>(std::fgetc(file));
            std::fclose(file);
        }
        if (!write_new(output, first == 'x' ? "y" : "x", why))
            return stop("cannot lay out the rejected output as " + output);
        return ALL_JUDGED;
    }

    // The scorer in the work folder, which the program never reaches: on the judge's
    // scoreboard TEMP and, for profit, the judge's table, never on anything the program left.
    int Judging::score(const TaskToJudge& task, const std::string& test_report)
    {
        std::string why;
        const std::string scored = scored_name(task);
        std::string answers = m_answers;
        std::string stand_in_answer;
        if (m_job.test_by_test) {
            // A scoreboard of its own for this test, and the answer under the scored name.
            if (!write_new(m_board + "/" + work_folder::SCOREBOARD, EMPTY_SCOREBOARD, why))
                return stop("cannot lay out the scoreboard " + m_board + "/" + work_folder::SCOREBOARD + ": " + why);
            if (scored != task.name || !m_package.folder.empty()) {
                answers = m_board;
                stand_in_answer = m_board + "/" + scored + ".r" + std::to_string(m_test);
                const std::string answer = answer_file(task);
                if (!remove_path(stand_in_answer, why))
                    return stop(why);
                if (link(answer.c_str(), stand_in_answer.c_str()) != 0
                    && !lay_out_input(answer, stand_in_answer, why, 0444))
                    return stop("cannot lay out the answer " + answer + " in " + m_board);
            }
        }
        std::string words;
        int status = 0;
        if (int stopped = run_scorer(task, answers, words, status); stopped != ALL_JUDGED)
            return stopped;
        const std::string judged = scoring_folder() + "/" + scored + ".res";
        if (is_run_time_stop(status) && task.checker == "exact" && is_file(judged)) {
            if (int stopped = score_without_output(task, answers, judged, test_report, words, status);
                stopped != ALL_JUDGED)
                return stopped;
        }
        if (status != 0) {
            const std::string reason = is_file(test_report) ? report_value(test_report, report_keys::MESSAGE) : "";
            const std::string line = stop_words(words);
            return stop("scorer ended with status " + std::to_string(status) + (reason.empty() ? "" : ": " + reason)
                + (line.empty() ? "" : " (" + line + ")"));
        }
        if (!has_bytes(test_report))
            return stop("scorer wrote no test report (does it know SCORER_REPORT?)");
        if (!stand_in_answer.empty() && !remove_path(stand_in_answer, why))
            return stop(why);
        return ALL_JUDGED;
    }

    // A run-time stop of the scorer that the program's output caused (a level out of range, a
    // number too large) is the contestant's, not the judging's: scored again without the
    // output, the test gets the 0 of a missing output and the scorer's words as its message,
    // and the judging goes on. A stop also without the output is the judging's own: STATUS
    // stays as it was.
    int Judging::score_without_output(const TaskToJudge& task, const std::string& answers, const std::string& judged,
        const std::string& test_report, const std::string& words, int& status)
    {
        const std::string set_aside = judged + ".stopped";
        if (rename(judged.c_str(), set_aside.c_str()) != 0)
            return stop("cannot set aside the output " + judged);
        std::string words_again;
        int again = 0;
        int stopped = run_scorer(task, answers, words_again, again);
        if (rename(set_aside.c_str(), judged.c_str()) != 0 && stopped == ALL_JUDGED)
            return stop("cannot put back the output " + judged);
        if (stopped != ALL_JUDGED || again != 0 || !has_bytes(test_report))
            return stopped;
        std::string report = report_text(test_report);
        const std::string message = report_keys::MESSAGE + std::string(":");
        std::string kept;
        for (size_t at = 0; at < report.size();) {
            size_t end = report.find('\n', at);
            end = end == std::string::npos ? report.size() : end + 1;
            if (report.compare(at, message.size(), message) != 0)
                kept += report.substr(at, end - at);
            at = end;
        }
        std::string why;
        if (!write_new(test_report,
                kept
                    + report_line(report_keys::MESSAGE,
                        "the scorer stopped on the output with status " + std::to_string(status) + ": "
                            + stop_words(words)),
                why))
            return stop("cannot write " + test_report + ": " + why);
        status = 0;
        return ALL_JUDGED;
    }

    // Starts the scorer on the test and waits for it: its exit status and its words on
    // standard output.
    int Judging::run_scorer(const TaskToJudge& task, const std::string& answers, std::string& words, int& status)
    {
        std::string why;
        const std::string scored = scored_name(task);
        int said[2];
        if (pipe2(said, O_CLOEXEC) != 0)
            return stop(std::string("cannot start the scorer: ") + std::strerror(errno));
        ChildRun run;
        run.words = {m_job.scorer};
        // Named from the scoring folder, exactly, as the run report is.
        const std::string report_name = (m_job.test_by_test ? "../" : "")
            + work_name(work_folder::TEST_REPORT, task.name, std::to_string(m_test));
        run.variables = {{"SCORER_REPORT", report_name}, {"SCORER_REPORT_AS_WRITTEN", "1"}, {"TASK", scored},
            {"NO", std::to_string(m_test)}, {"MARK", m_test_mark.empty() ? task.mark : m_test_mark}, {"RES", answers},
            // The checker's verdict, which the scorer records in its report; empty: none.
            {"SCORER_CHECKER_VERDICT", m_checked.verdict}, {"SCORER_CHECKER_MESSAGE", m_checked.words},
            {"SCORER_CHECKER_POINTS", m_checked.points}};
        run.output = said[1];
        run.folder = scoring_folder();
        pid_t pid = start_child(run, false, why);
        close(said[1]);
        if (pid < 0) {
            close(said[0]);
            return stop("cannot start the scorer: " + why);
        }
        words = read_all(said[0]);
        close(said[0]);
        status = wait_child(pid);
        if (stop_asked())
            return ENDED_BY_SIGNAL;
        return ALL_JUDGED;
    }

}  // namespace

int judge_tests(const JobSettings& job, const std::vector<TaskToJudge>& tasks)
{
    handle_stop_signals();
    JobSettings pinned = job;
    if (job.pin_slot > 0)
        pinned.core = take_core(job.pin_slot);
    // The box's slowest pieces made once for every run of the job, unless the judge asks for
    // every piece anew (HOURVANE_JUDGE_SLOT_PIECES=0).
    const char* slot_pieces = std::getenv("HOURVANE_JUDGE_SLOT_PIECES");
    if (slot_pieces == nullptr || std::string(slot_pieces) != "0") {
        pinned.slot_network = make_slot_network();
        pinned.slot_group = slot_group_name();
    }
    std::vector<TaskToJudge> judged = tasks;
    for (TaskToJudge& task : judged) {
        if (task.program.empty())
            task.program = program_for_task(job.programs.empty() ? "program" : job.programs, task.name);
    }
    const int status = Judging(pinned).judge_in_run_folder(judged);
    if (!pinned.slot_group.empty())
        remove_slot_group(pinned.slot_group);
    if (pinned.slot_network >= 0)
        close(pinned.slot_network);
    return status;
}

}  // namespace job_helpers
