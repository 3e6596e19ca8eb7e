// The exact-match checker: the output file against the answer file, byte for byte.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "common/text_file.h"

/// True when the compared contents of the two open files are equal: their bytes up to the
/// first byte 26 that is not a file's first byte (an empty file compares as one byte 26).
bool files_match(TextFile& output, TextFile& answer);

/// Judges the open output and answer files: a pass adds the mark's value to the slot total
/// and appends the mark text, a fail appends "0".
void exact_match_check(int16_t slot, const String& mark_text);
