// The job tasks file as the job's helper reads it, and the program it picks for a task.
#include "judge/job_helpers/job_tasks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(JobTasks, EveryTaskKeepsItsNameAndKeysWhateverTheirOrder)
{
    job_helpers::JobTasks read;
    std::string why;
    ASSERT_TRUE(job_helpers::parse_job_tasks("# hourvane-judge job tasks\n"
                                             "scoring lines\n"
                                             "\n"
                                             "task two words\n"
                                             "tests 3\n"
                                             "mark 10\n"
                                             "seconds 1.5\n"
                                             "memory 65536\n"
                                             "checker program:check me\n"
                                             "group 5 1-2\n"
                                             "group 5 3\n"
                                             "task b\n"
                                             "seconds 2\n"
                                             "mark 1\n"
                                             "tests 0\n"
                                             "future\n",
        read, why))
        << why;
    EXPECT_EQ(read.settings, (std::vector<job_helpers::TaskSetting>{{"scoring", "lines"}}));
    ASSERT_EQ(read.tasks.size(), 2U);
    const job_helpers::TaskToJudge& first = read.tasks[0];
    EXPECT_EQ(first.name, "two words");
    EXPECT_EQ(first.seconds, "1.5");
    EXPECT_EQ(first.mark, "10");
    EXPECT_EQ(first.tests, 3);
    EXPECT_EQ(first.memory, "65536");
    EXPECT_EQ(first.checker, "program:check me");
    EXPECT_EQ(first.program, "");
    // A key no field holds stays in the settings, a repeated one in its order.
    EXPECT_EQ(first.settings[6], (job_helpers::TaskSetting{"group", "5 1-2"}));
    EXPECT_EQ(first.settings[7], (job_helpers::TaskSetting{"group", "5 3"}));
    const job_helpers::TaskToJudge& second = read.tasks[1];
    EXPECT_EQ(second.name, "b");
    EXPECT_EQ(second.tests, 0);
    EXPECT_EQ(second.memory, "");
    EXPECT_EQ(second.checker, "exact");
    EXPECT_EQ(second.settings.back(), (job_helpers::TaskSetting{"future", ""}));
}

TEST(JobTasks, AFileThatCannotBeJudgedSaysWhy)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"task a\nseconds 1\nmark 1\n", "the task a has no tests"},
        {"task a\nseconds 1\ntests 2\ntask b\nseconds 1\nmark 1\ntests 1\n", "the task a has no mark"},
        {"task a\nmark 1\ntests 2\n", "the task a has no seconds"},
        {"task a\nseconds 1\nmark 1\ntests two\n", "line 4: tests two is not a whole number"},
        {"task a\nseconds 1\nmark 1\ntests -1\n", "line 4: tests -1 is not a whole number"},
        {"task a\nseconds 1\nmark 1\ntests \n", "line 4: tests  is not a whole number"},
    };
    for (const auto& row : cases) {
        job_helpers::JobTasks read;
        std::string why;
        EXPECT_FALSE(job_helpers::parse_job_tasks(row.text, read, why)) << row.text;
        EXPECT_EQ(why, row.why) << row.text;
    }
}

TEST(JobTasks, AMissingFileIsNamed)
{
    job_helpers::JobTasks read;
    std::string why;
    EXPECT_FALSE(job_helpers::read_job_tasks("/nonexistent/job-tasks", read, why));
    EXPECT_EQ(why, "cannot read the tasks file /nonexistent/job-tasks");
}

TEST(JobTasks, TheProgramIsTheTasksOwnFileElseTheFirstScriptOfItsName)
{
    const fs::path folder = fs::temp_directory_path() / ("job_tasks_test_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "easy.dir");
    auto file = [&](const std::string& name, const std::string& bytes, bool executable) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        fs::permissions(
            folder / name, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    };
    file("own", "not even a program", false);
    file("own.py", "#!/bin/sh\n", true);
    file("easy.a", "#!/bin/sh\n", false);
    file("easy.b", "ELF", true);
    file("easy.c", "#!/bin/sh\n", true);
    file("easy.d", "#!/bin/sh\n", true);
    file("eas.y", "#!/bin/sh\n", true);
    file("e*.x", "#!/bin/sh\n", true);
    file("ex.y", "#!/bin/sh\n", true);
    const struct {
        const char* task;
        const char* program;
    } cases[] = {
        {"own", "./program/own"},
        {"easy", "./program/easy.c"},
        {"eas", "./program/eas.y"},
        {"none", "./program/none"},
        // The task's name is matched as it stands, never as a pattern.
        {"e*", "./program/e*.x"},
        {"e?", "./program/e?"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(job_helpers::program_for_task(folder.string(), row.task), row.program) << row.task;
    EXPECT_EQ(job_helpers::program_for_task((folder / "missing").string(), "easy"), "./program/easy");
    fs::remove_all(folder);
}
