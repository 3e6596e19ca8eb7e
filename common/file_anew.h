// Writing a file anew so that, whatever ends the program and even after a power loss, the file
// holds either all of its old bytes or all of its new ones: the new content goes to a fresh
// temporary file beside it, which is flushed to the disk and then renamed over it, and the
// directory's entry is flushed in turn.
//
// The temporary file is the file's name with its extension replaced by "$$$" ("TEMP.$$$"). One
// file is written anew at a time.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "common/text_file.h"

/// Starts writing name anew: file is opened for output on the temporary file beside the file
/// that name, looked up as lookup says, leads to (a symbolic link is followed, and the file it
/// leads to is the one replaced: the link stays a link). A stale temporary file of that name is removed first,
/// never what it points to. A failure is the pending deferred I/O error, as for text_create.
void text_create_anew(TextFile& file, StringView name, platform::NameLookup lookup);

/// Where the platform's rename removes the old file before it renames the new one (DOS), a
/// program ended between the two leaves the new content under the temporary name alone: when
/// name does not exist but its temporary file does, the temporary file is renamed to name, so
/// that at most the run in progress is lost. Elsewhere it does nothing: a temporary file found
/// there was never committed, and its content may be anybody's.
void text_recover_anew(StringView name);

/// Whether text_commit_anew() flushes the new content and the directory to the disk: on at
/// start. Off (for a caller that puts a whole folder on the disk later, once), the file is
/// still replaced whole or not at all whatever ends the program, but a power loss may lose the
/// new content.
void text_anew_durable(bool durable);

/// Ends it: writes out, flushes to the disk (where text_anew_durable() says so), closes,
/// renames the temporary file over the file and flushes the directory. Returns 0, or the code of the first failure (one
/// still pending from the writes included), after which no temporary file is left and the file is as it was.
uint16_t text_commit_anew(TextFile& file);
