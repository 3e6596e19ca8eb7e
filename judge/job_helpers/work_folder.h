// The names of a judging job's work folder, as judge/work-folder gives them for the job, its
// helpers and hourvane-judge alike: work_folder::REPORTS ... (the build makes the header of
// them), each a name relative to the work folder in which {task} and {test} stand for a task's
// name and a test's number.
#pragma once

#include "judge/job_helpers/work_folder_names.h"

#include <string>

namespace job_helpers {

/// NAME (one of work_folder's) with TASK for every {task} and TEST for every {test} in it.
std::string work_name(const char* name, const std::string& task = "", const std::string& test = "");

/// WORK/NAME, NAME filled in as work_name fills it.
std::string work_path(
    const std::string& work, const char* name, const std::string& task = "", const std::string& test = "");

}  // namespace job_helpers
