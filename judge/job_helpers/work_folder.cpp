// The work folder's names filled in with a task and a test.
#include "judge/job_helpers/work_folder.h"

#include <cstring>

namespace job_helpers {

std::string work_name(const char* name, const std::string& task, const std::string& test)
{
    static const char TASK[] = "{task}";
    static const char TEST[] = "{test}";
    std::string filled;
    for (const char* at = name; *at != '\0';) {
        if (std::strncmp(at, TASK, sizeof TASK - 1) == 0) {
            filled += task;
            at += sizeof TASK - 1;
        } else if (std::strncmp(at, TEST, sizeof TEST - 1) == 0) {
            filled += test;
            at += sizeof TEST - 1;
        } else
            filled += *at++;
    }
    return filled;
}

std::string work_path(const std::string& work, const char* name, const std::string& task, const std::string& test)
{
    return work + "/" + work_name(name, task, test);
}

}  // namespace job_helpers
