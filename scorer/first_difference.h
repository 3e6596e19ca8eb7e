// Where two files that the exact-match checker found unequal first differ, for the test
// report: found by a pass of its own over both files, so the comparison itself stays as fast
// when they are equal.
#pragma once

#include <cstdint>

#include "common/text_file.h"

inline constexpr uint8_t SAMPLE_SIZE = 40;

/// Bytes of a file from some point on, as they are in the file; none where it has ended.
struct ByteSample {
    char m_bytes[SAMPLE_SIZE] = {};
    uint8_t m_length = 0;
};

struct FirstDifference {
    bool m_found = false;
    uint32_t m_offset = 0;  ///< 0-based
    uint32_t m_line = 1;    ///< 1-based, lines ending as the line reads of the text files say
    uint32_t m_column = 1;  ///< 1-based, in bytes
    ByteSample m_expected;  ///< the answer's bytes from the offset on
    ByteSample m_found_bytes;  ///< the output's
};

/// Reads both files again from their starts and finds the first offset at which their
/// compared contents (as files_match() compares them) differ. Leaves both files open at some
/// point, and a failure of the files pending as the deferred I/O error; m_found is false when
/// a file could not be read again.
FirstDifference first_difference(TextFile& output, TextFile& answer);
