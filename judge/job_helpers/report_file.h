// The key:value reports the runner and the scorer write, read back by the judging job.
#pragma once

#include <string>

namespace job_helpers {

/// What is left to read of DESCRIPTOR, up to its end or a read that fails.
std::string read_all(int descriptor);

/// The whole report at PATH; empty when it cannot be read.
std::string report_text(const std::string& path);

/// The value of the first line of TEXT (a report's) that starts with KEY and a colon; empty
/// when no line does.
std::string value_in_report(const std::string& text, const std::string& key);

/// One line of a report: KEY (one of report_keys), a colon, VALUE and the line's end.
std::string report_line(const char* key, const std::string& value);

/// The value of KEY in the report at PATH, as value_in_report finds it; empty when the report
/// cannot be read.
std::string report_value(const std::string& path, const std::string& key);

}  // namespace job_helpers
