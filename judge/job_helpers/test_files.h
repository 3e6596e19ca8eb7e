// The file work of a judging job between two tests, done in one program so that a test
// costs the job one start of a small program instead of several: the last output kept, the
// next input laid out.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace job_helpers {

/// Moves FROM to TO when FROM is a file of its own (not a link; across file systems, a copy
/// made as lay_out_input makes it, then FROM removed); removes FROM when it is anything else (a link, a folder with all
/// it holds). Nothing at FROM is nothing to do. False with the reason in WHY when FROM could not be moved or removed.
bool keep_output(const std::string& from, const std::string& to, std::string& why);

/// Writes a copy of FROM's bytes to TO, mode MODE (0644: the program may run as another
/// user). A file of this process's own at TO (one link, not a symbolic link) is written over
/// in place and then cut to the copy's length, which spares the file system a new file and
/// a write-out; whatever else stood there is replaced, never followed. False with WHY.
bool lay_out_input(const std::string& from, const std::string& to, std::string& why, mode_t mode = 0644);

/// As keep_output, but a file that stayed empty stays where it is, to be written over by the
/// next test: most runs write nothing on standard error.
bool keep_unless_empty(const std::string& from, const std::string& to, std::string& why);

/// Keeps a copy of FROM's first MOST bytes as TO (a new file, mode 0644), and a last line
/// that says the file was cut at MOST and how many bytes were left out where it is longer;
/// then removes FROM. A copy, never FROM itself: a link to it that the program kept in its run
/// folder cannot change what is kept. FROM that is no file of its own (a link, a folder) is
/// removed and nothing kept; nothing at FROM is nothing to do. KEPT grows by the bytes of FROM
/// that were kept. False with WHY.
bool keep_cut(const std::string& from, const std::string& to, uint64_t most, uint64_t& kept, std::string& why);

/// Writes every byte of the open file FROM (from its start, whatever its offset) to TO, a new
/// file of mode 0600 in place of whatever stood there: the bytes of the file this process
/// opened, never of what now bears its name (a program may have put a link of its own there).
/// False with WHY.
bool keep_descriptor(int from, const std::string& to, std::string& why);

/// Whether the file at PATH (a file of its own, never a link's) holds KIB KiB (a whole number)
/// or more: what a program left that kept writing at that output limit, one that ignores
/// SIGXFSZ (as Python does) and fails on the write it is refused.
bool at_output_limit(const std::string& path, const std::string& kib);

/// Removes whatever stands at PATH (a link itself, not what it names). False with WHY.
bool remove_path(const std::string& path, std::string& why);

/// Adds the names in the folder PATH but . and .. to NAMES; false (errno set) when the folder
/// cannot be read whole.
bool names_in(const std::string& path, std::vector<std::string>& names);

}  // namespace job_helpers
