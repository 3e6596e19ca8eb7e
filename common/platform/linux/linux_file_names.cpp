// DOS file names on Linux: separator mapping and case-insensitive lookup.
#include "common/platform/linux/linux_file_names.h"

#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The entry of directory that equals component when ASCII case is ignored, the first in byte
// order; empty when none does.
std::string find_ignoring_case(const std::string& directory, const std::string& component)
{
    std::string best;
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr)
        return best;
    while (dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, component.c_str()) != 0)
            continue;
        if (best.empty() || strcmp(entry->d_name, best.c_str()) < 0)
            best = entry->d_name;
    }
    closedir(listing);
    return best;
}

}  // namespace

bool linux_resolve_name(const char* name, char* path, size_t capacity)
{
    std::string given(name);
    for (char& character : given)
        if (character == '\\')
            character = '/';

    std::string resolved;
    if (given.empty() || exists(given)) {
        resolved = given;
    } else {
        size_t at = 0;
        if (given[0] == '/') {
            resolved.push_back('/');
            at = 1;
        }
        while (at <= given.size()) {
            size_t end = given.find('/', at);
            if (end == std::string::npos)
                end = given.size();
            std::string component = given.substr(at, end - at);
            std::string candidate = resolved;
            candidate.append(component);
            if (!component.empty() && component != "." && component != ".." && !exists(candidate)) {
                std::string match = find_ignoring_case(resolved, component);
                if (!match.empty()) {
                    candidate = resolved;
                    candidate.append(match);
                }
            }
            resolved.swap(candidate);
            if (end == given.size())
                break;
            resolved += '/';
            at = end + 1;
        }
    }
    if (resolved.size() + 1 > capacity)
        return false;
    memcpy(path, resolved.c_str(), resolved.size() + 1);
    return true;
}

bool linux_parent_exists(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        return true;
    std::string parent(path, static_cast<size_t>(slash - path));
    if (parent.empty())
        return true;
    struct stat status;
    return stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
