// Every letter case of a judge's name removed from the run folder, with one listing of it.
#include "judge/job_helpers/case_variants.h"

#include "judge/job_helpers/test_files.h"

#include <cerrno>
#include <cstring>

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
    std::vector<std::string> spellings;
    (void)names_in(".", spellings);
    std::string found;
    for (const std::string& spelling : spellings) {
        if (spelling == name)
            return spelling;
        if (same_name_ignoring_case(spelling, name) && (found.empty() || spelling < found))
            found = spelling;
    }
    return found;
}

bool remove_every_case(const std::vector<std::string>& names, std::string& why)
{
    // Collected first: removing while the listing is read may skip an entry.
    std::vector<std::string> entries;
    if (!names_in(".", entries)) {
        why = std::string("cannot list the run folder: ") + std::strerror(errno);
        return false;
    }
    for (const std::string& entry : entries) {
        for (const std::string& wanted : names) {
            if (same_name_ignoring_case(entry, wanted)) {
                if (!remove_path(entry, why))
                    return false;
                break;
            }
        }
    }
    return true;
}

}  // namespace job_helpers
