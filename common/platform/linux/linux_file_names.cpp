// DOS file names on Linux: separator mapping and case-insensitive lookup.
#include "common/platform/linux/linux_file_names.h"

#include <dirent.h>
#include <limits.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string linux_follow_links(const std::string& path)
{
    constexpr int LINK_LIMIT = 32;
    std::string current = path;
    for (int hop = 0; hop < LINK_LIMIT; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0)
            return current;
        std::string next(target, static_cast<size_t>(length));
        size_t slash = current.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = current.substr(0, slash + 1) + next;
        current = next;
    }
    return std::string();
}
