// The key:value reports the runner and the scorer write, read back by the judging job.
#pragma once

#include <string>

namespace job_helpers {

/// The value of the first line of the report at PATH that starts with KEY and a colon; empty
/// when no line does or the report cannot be read.
std::string report_value(const std::string& path, const std::string& key);

}  // namespace job_helpers
