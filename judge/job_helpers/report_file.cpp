// A value of a key:value report: the first line of the key wins, as the reports' readers take it.
#include "judge/job_helpers/report_file.h"

#include <fstream>

namespace job_helpers {

std::string report_value(const std::string& path, const std::string& key)
{
    std::ifstream report(path, std::ios::binary);
    const std::string start = key + ":";
    std::string line;
    while (std::getline(report, line)) {
        if (line.compare(0, start.size(), start) == 0)
            return line.substr(start.size());
    }
    return {};
}

}  // namespace job_helpers
