// DOS file names on Linux: "\" is the directory separator, and letter case is ignored when a
// name is looked up, so data sets written for DOS work unchanged.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

/// Maps name to the Linux path to use. With NameLookup::as_written the name is the path, the
/// separator mapped. With any_case, an existing file is found as given; else component by
/// component every directory entry equal to it when ASCII case is ignored is tried, the exact
/// spelling first and then the others in byte order, and a choice that leads nowhere is undone
/// for the next, so a name that some case-insensitive reading finds is found. A name that none
/// finds (a file to be created) takes each component as the first spelling that exists, or as
/// given. Returns 0, ENAMETOOLONG when the result does not fit, or the errno of a directory
/// that could not be read or an entry that could not be looked at on the way, where that left
/// the name unfound.
int linux_resolve_name(const char* name, platform::NameLookup lookup, char* path, size_t capacity);

/// True when the directory that holds path exists (or path has none of its own).
bool linux_parent_exists(const char* path);

/// Where path finally leads, with every symbolic link on the way (the last component's too)
/// replaced by what it names, into expanded: the same file as path, reached through no link, as
/// far as the path exists (the part that does not exist yet is kept as given). A link is
/// followed only when it belongs to this process's user or to the owner of the directory that
/// holds it, so that nobody leads this program with a link planted in a folder others may
/// write (the kernel's protected-symlinks rule, applied in every folder). False with errno
/// EACCES for a link of another user, ELOOP when the links go round or on too long, or the
/// errno of a look at an entry or a link that failed.
bool linux_expand_trusted_links(const std::string& path, std::string& expanded);
