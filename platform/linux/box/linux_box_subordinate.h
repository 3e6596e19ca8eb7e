// The box of a program that runs as a subordinate id of a caller who is not root: the user
// namespace's map, written by the set-user-id newuidmap and newgidmap, and what the program
// made opened to the caller after its run.
#pragma once

#include <sys/types.h>

#include "platform/program.h"

/// The keeper's answer to whether its map was written, on the command pipe before anything else.
inline constexpr char LINUX_BOX_MAPPED = 'm';
inline constexpr char LINUX_BOX_NOT_MAPPED = 'x';

/// In the runner, for a keeper just made in a user namespace: maps there the caller's own user
/// and group onto themselves and user's id (and the group of the same number) onto itself, then
/// tells the keeper on command which of the two answers holds. False when the map could not be
/// written (the tools say why on standard error).
bool linux_box_map_subordinate(pid_t keeper, const platform::ProgramUser& user, int command);

/// In the keeper, once nothing of the program runs any more: everything in the working folder
/// (its current folder, on its own file system; links are not followed) that belongs to the
/// program's user is opened to others, the caller among them, who can then read it and remove
/// it: files readable, folders open to list, enter and empty; set-id bits gone. What it made
/// stays its user's, so that the caller can tell it from its own files.
void linux_box_hand_back(const platform::ProgramUser& user);
