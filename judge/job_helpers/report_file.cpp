// A value of a key:value report: the first line of the key wins, as the reports' readers take it.
#include "judge/job_helpers/report_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace job_helpers {

// Loads a report whole and scans it line by line for the key, so that a file that cannot be
// opened, a missing key and a key with nothing after its colon all come back as the same empty
// string.
std::string read_all(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) != 0;) {
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (errno != EINTR)
            break;
    }
    return text;
}

std::string report_text(const std::string& path)
{
    int report = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (report < 0)
        return {};
    std::string text = read_all(report);
    close(report);
    return text;
}

std::string value_in_report(const std::string& text, const std::string& key)
{
    const std::string start = key + ":";
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        // The match has to end within the line, or a key that itself holds a newline could match
        // across two. With the key "time", "time:12" gives "12" and "times:12" is passed over.
        if (text.compare(line, start.size(), start) == 0 && line + start.size() <= end)
            return text.substr(line + start.size(), end - line - start.size());
        line = end + 1;
    }
    return {};
}

std::string report_line(const char* key, const std::string& value) { return key + (":" + value) + "\n"; }

std::string report_value(const std::string& path, const std::string& key)
{
    return value_in_report(report_text(path), key);
}

}  // namespace job_helpers
