// The run folder of a judging job: the program's working folder and a copy of its programs,
// in a folder of the job's own that any user may pass through but not list. Laid out here
// rather than by a row of small programs (mkdir, cp, chown, chmod), which cost a contestant
// more than several of its tests.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace job_helpers {

/// Makes RUN_ROOT/run and RUN_ROOT/run/program, sets RUN_ROOT to mode 0711, and copies what
/// PROGRAMS holds (when it is a folder) into program/: folders, files and symbolic links as
/// they are, each with its own permissions less those of the group and others (the job's
/// umask 077), and without the set-id and sticky bits; anything else (a pipe, a device, a
/// socket) is left out. With GROUP (the programs run as a user of their own), program/ and
/// everything in it become root's with that group, folders 0750 and files 0640 (0750 when
/// their owner may run them), run/ root's with the group and mode 1770 (the user creates its
/// outputs, but cannot remove or replace the judge's files), and run/Hourvane.Txt an empty
/// file of mode 0644. Not as root (the programs run as a subordinate id, of no group of the
/// judge's), program/ stays the judge's and gives others what the group would get, run/ is
/// mode 1777 and RUN_ROOT 0700. False with WHY: the reason as the job words it (USER names
/// the user).
bool make_run_folder(const std::string& run_root, const std::string& programs, std::optional<gid_t> group,
    const std::string& user, std::string& why);

/// Removes RUN_ROOT/run with all it holds (links themselves, never what they name).
bool remove_run_folder(const std::string& run_root, std::string& why);

/// Takes a core for this job's programs, and that core's lock for as long as this process
/// lives, so that jobs judged at once do not share one and the ticks of a run stay fair; the
/// runner keeps the program on it (HOURVANE_CORE), while this process, the runner's own start
/// and the scorer run on any core. The cores are those of HOURVANE_JUDGE_CORES (numbers
/// separated by blanks), else those this process may run on; the job slot SLOT picks the first
/// to try, and the first whose lock file in the cores lock folder is free is taken; with every
/// one held (more jobs than cores), the slot's own, without a lock. The lock folder is
/// HOURVANE_JUDGE_LOCKS/cores, else /run/hourvane-judge/cores for root, else
/// ${TMPDIR:-/tmp}/hourvane-judge-UID/cores, made when missing and used only when it is a
/// folder of this user's own and no link. The core taken, or -1 when there was none.
int take_core(int slot);

}  // namespace job_helpers
