// Every letter case of a judge's name removed from the run folder, with one listing of it.
#include "judge/job_helpers/case_variants.h"

#include "judge/job_helpers/test_files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace job_helpers {
namespace {

    char lower(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter; }

}  // namespace

bool same_name_ignoring_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (lower(a[index]) != lower(b[index]))
            return false;
    }
    return true;
}

std::string found_spelling(const std::string& name)
{
    std::string found;
    if (DIR* folder = opendir(".")) {
        while (dirent* entry = readdir(folder)) {
            const std::string spelling = entry->d_name;
            if (spelling == name) {
                found = spelling;
                break;
            }
            if (same_name_ignoring_case(spelling, name) && (found.empty() || spelling < found))
                found = spelling;
        }
        closedir(folder);
    }
    return found;
}

bool remove_every_case(const std::vector<std::string>& names, std::string& why)
{
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        why = std::string("cannot list the run folder: ") + std::strerror(errno);
        return false;
    }
    // Collected first: removing while the listing is read may skip an entry.
    std::vector<std::string> found;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        for (const std::string& wanted : names) {
            if (same_name_ignoring_case(name, wanted)) {
                found.push_back(name);
                break;
            }
        }
    }
    closedir(folder);
    for (const std::string& name : found) {
        if (!remove_path(name, why))
            return false;
    }
    return true;
}

}  // namespace job_helpers
