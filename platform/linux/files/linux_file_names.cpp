// DOS file names on Linux: separator mapping and case-insensitive lookup.
#include "platform/linux/files/linux_file_names.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/linux_syscalls.h"

namespace {

// The first failure of a look at the disk during one lookup, beyond a name that is not there:
// a directory that could not be read, an entry that could not be looked at.
int g_lookup_error = 0;

void note_lookup_error(int error)
{
    if (error != ENOENT && error != ENOTDIR && error != EACCES && g_lookup_error == 0)
        g_lookup_error = error;
}

bool exists(const std::string& path)
{
    struct stat status;
    if (g_linux_syscalls.lstat(path.c_str(), &status) == 0)
        return true;
    note_lookup_error(errno);
    return false;
}

bool is_directory(const std::string& path)
{
    struct stat status;
    return g_linux_syscalls.stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string joined(const std::string& directory, const std::string& entry)
{
    if (directory.empty())
        return entry;
    return directory.back() == '/' ? directory + entry : directory + "/" + entry;
}

// The spellings found during one lookup: a name that is not there is searched for first and
// then made as near as it exists, and both ask the same folders for the same component.
struct Spellings {
    std::string directory;
    std::string component;
    std::vector<std::string> found;
};
std::vector<Spellings> g_spellings_seen;

std::vector<std::string> listed_spellings(const std::string& directory, const std::string& component);

// The entries of directory that equal component when ASCII case is ignored, in the order they
// are tried: the exact spelling first, then the others in byte order. A folder is listed once
// per lookup for a component.
std::vector<std::string> spellings(const std::string& directory, const std::string& component)
{
    for (const Spellings& seen : g_spellings_seen)
        if (seen.directory == directory && seen.component == component)
            return seen.found;
    g_spellings_seen.push_back({directory, component, listed_spellings(directory, component)});
    return g_spellings_seen.back().found;
}

std::vector<std::string> listed_spellings(const std::string& directory, const std::string& component)
{
    std::vector<std::string> others;
    bool exact = false;
    if (DIR* listing = g_linux_syscalls.opendir(directory.empty() ? "." : directory.c_str())) {
        for (;;) {
            errno = 0;
            dirent* entry = g_linux_syscalls.readdir(listing);
            if (entry == nullptr) {
                note_lookup_error(errno == 0 ? ENOENT : errno);
                break;
            }
            if (strcasecmp(entry->d_name, component.c_str()) != 0)
                continue;
            if (component == entry->d_name)
                exact = true;
            else
                others.push_back(entry->d_name);
        }
        g_linux_syscalls.closedir(listing);
    } else {
        note_lookup_error(errno);
    }
    std::sort(others.begin(), others.end());
    if (exact)
        others.insert(others.begin(), component);
    return others;
}

bool special(const std::string& component) { return component == "." || component == ".."; }

// Finds components[index..] below directory, trying every spelling of each component and
// undoing a choice that leads nowhere.
bool search(const std::string& directory, const std::vector<std::string>& components, size_t index, std::string& found)
{
    if (index == components.size()) {
        found = directory;
        return true;
    }
    const std::string& component = components[index];
    bool last = index + 1 == components.size();
    std::vector<std::string> tries;
    if (special(component))
        tries.push_back(component);
    else
        tries = spellings(directory, component);
    for (const std::string& spelling : tries) {
        std::string candidate = joined(directory, spelling);
        if (last ? !exists(candidate) : !is_directory(candidate))
            continue;
        if (search(candidate, components, index + 1, found))
            return true;
    }
    return false;
}

// For a name that no spelling finds (a file to be created): each component as it exists, or
// as the first spelling that exists, or as given.
std::string nearest(const std::string& root, const std::vector<std::string>& components)
{
    std::string resolved = root;
    for (const std::string& component : components) {
        std::string candidate = joined(resolved, component);
        if (!special(component) && !exists(candidate)) {
            std::vector<std::string> tries = spellings(resolved, component);
            if (!tries.empty())
                candidate = joined(resolved, tries.front());
        }
        resolved = candidate;
    }
    return resolved;
}

}  // namespace

int linux_resolve_name(const char* name, platform::NameLookup lookup, char* path, size_t capacity)
{
    g_lookup_error = 0;
    g_spellings_seen.clear();
    std::string given(name);
    for (char& character : given)
        if (character == '\\')
            character = '/';

    std::string resolved;
    if (lookup == platform::NameLookup::as_written || given.empty() || exists(given)) {
        resolved = given;
    } else {
        std::string root = given[0] == '/' ? "/" : "";
        std::vector<std::string> components;
        for (size_t at = 0; at <= given.size();) {
            size_t end = given.find('/', at);
            if (end == std::string::npos)
                end = given.size();
            if (end > at)
                components.push_back(given.substr(at, end - at));
            at = end + 1;
        }
        if (!search(root, components, 0, resolved)) {
            // Not found because the disk could not be read: that is the answer, not a new file.
            if (g_lookup_error != 0)
                return g_lookup_error;
            resolved = nearest(root, components);
            if (g_lookup_error != 0)
                return g_lookup_error;
        }
    }
    if (resolved.size() + 1 > capacity)
        return ENAMETOOLONG;
    memcpy(path, resolved.c_str(), resolved.size() + 1);
    return 0;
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
    return g_linux_syscalls.stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// The components of path, in order; "." and empty ones left out.
void add_components(const std::string& path, std::vector<std::string>& reversed_rest)
{
    std::vector<std::string> components;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at && path.compare(at, end - at, ".") != 0)
            components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    // The walk takes components from the back of the list.
    reversed_rest.insert(reversed_rest.end(), components.rbegin(), components.rend());
}

// done with its last component taken away: a ".." of a path without links.
void go_up(std::string& done)
{
    size_t slash = done.rfind('/');
    bool ends_in_up = done == ".." || (done.size() >= 3 && done.compare(done.size() - 3, 3, "/..") == 0);
    if (done.empty() || ends_in_up)
        done = joined(done, "..");
    else if (done == "/")
        return;
    else if (slash == std::string::npos)
        done.clear();
    else
        done.erase(slash == 0 ? 1 : slash);
}

bool link_trusted(const struct stat& link, const std::string& directory)
{
    if (link.st_uid == geteuid())
        return true;
    struct stat folder;
    return g_linux_syscalls.stat(directory.empty() ? "." : directory.c_str(), &folder) == 0
        && folder.st_uid == link.st_uid;
}

}  // namespace

bool linux_expand_trusted_links(const std::string& path, std::string& expanded)
{
    constexpr int LINK_LIMIT = 40;
    int links = 0;
    std::string done;
    if (!path.empty() && path[0] == '/')
        done.assign(1, '/');
    std::vector<std::string> rest;
    add_components(path, rest);
    while (!rest.empty()) {
        std::string component = rest.back();
        rest.pop_back();
        if (component == "..") {
            go_up(done);
            continue;
        }
        std::string candidate = joined(done, component);
        struct stat status;
        if (g_linux_syscalls.lstat(candidate.c_str(), &status) != 0) {
            // A look that failed is no answer; only a name that is not there (yet) is.
            if (errno != ENOENT && errno != ENOTDIR)
                return false;
            // Not there (yet): the rest is taken as given.
            done = candidate;
            while (!rest.empty()) {
                done = joined(done, rest.back());
                rest.pop_back();
            }
            break;
        }
        if (!S_ISLNK(status.st_mode)) {
            done = candidate;
            continue;
        }
        if (++links > LINK_LIMIT) {
            errno = ELOOP;
            return false;
        }
        if (!link_trusted(status, done)) {
            errno = EACCES;
            return false;
        }
        char target[PATH_MAX];
        ssize_t length = g_linux_syscalls.readlink(candidate.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            errno = length == 0 ? ENOENT : errno;
            return false;
        }
        std::string next(target, static_cast<size_t>(length));
        if (next[0] == '/')
            done.assign(1, '/');
        add_components(next, rest);
    }
    expanded = done.empty() ? "." : done;
    return true;
}
