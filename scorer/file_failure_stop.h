// The scorer's stop for a file that failed while a test was judged, with words naming the file.
#pragma once

#include <cstdint>

#include "common/short_string.h"
#include "common/text_file.h"
#include "scorer/scorer_state.h"

/// Run-time stop with code, reported at the caller, with the line "cannot ACTION FILE: words
/// (code)"; the run's output and answer files are named as such ("the output file cost.res").
[[noreturn]] void file_failure_stop(const ScorerState& run, uint16_t code, const TextFile* file, StringView action);

/// When a deferred I/O error is pending: the stop above for it and the file that raised it.
void file_failure_check(const ScorerState& run, StringView action);
