// The exact-match checker: the output file against the answer file, byte for byte.
#pragma once

#include "common/text_file.h"
#include "reports/first_difference.h"
#include "scorer/scorer_state.h"

/// True when the compared contents of the two open files are equal: their bytes up to the
/// first byte 26 that is not a file's first byte (an empty file compares as one byte 26).
/// When where is given and they differ, *where is the place they first differ
/// (first_difference()).
bool files_match(TextFile& output, TextFile& answer, FirstDifference* where = nullptr);

/// Judges the run's open output and answer files: a pass adds the mark's value to the slot
/// total and appends the mark text, a fail appends "0". Where the test report asks for it, a
/// fail also finds where the files first differ.
void exact_match_check(ScorerState& run);
