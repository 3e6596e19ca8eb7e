// DOS file names on Linux: "\" is the directory separator, and letter case is ignored when a
// name is looked up, so data sets written for DOS work unchanged.
#pragma once

#include <cstddef>
#include <string>

/// Maps name to the Linux path to use. An existing file is found as given; else component by
/// component every directory entry equal to it when ASCII case is ignored is tried, the exact
/// spelling first and then the others in byte order, and a choice that leads nowhere is undone
/// for the next, so a name that some case-insensitive reading finds is found. A name that none
/// finds (a file to be created) takes each component as the first spelling that exists, or as
/// given. False when the result does not fit.
bool linux_resolve_name(const char* name, char* path, size_t capacity);

/// True when the directory that holds path exists (or path has none of its own).
bool linux_parent_exists(const char* path);

/// Where path finally leads: path itself, or when it is a symbolic link, the name its links
/// lead to (a relative link read from the link's own directory), which need not exist. Empty
/// when the links go round or on too long.
std::string linux_follow_links(const std::string& path);
