// Where two files that the exact-match checker found unequal first differ, for the test
// report. The comparison knows the offset as it goes and takes the samples from there; the
// line and column are counted over the answer's bytes up to the offset, read again through
// its open handle, and only when the files differ: equal files are compared as fast as with
// no report.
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
    uint32_t m_offset = 0;     ///< 0-based
    uint32_t m_line = 1;       ///< 1-based, lines ending as the line reads of the text files say
    uint32_t m_column = 1;     ///< 1-based, in bytes
    ByteSample m_expected;     ///< the answer's bytes from the offset on
    ByteSample m_found_bytes;  ///< the output's
};

/// What a comparison has taken of a file at the offset where the files differ: the byte, or
/// nothing (the file has no byte there, or it is still unread).
inline constexpr int16_t NOTHING_TAKEN = -1;

/// The place where the compared contents of the two files first differ, at offset: each file
/// stands just past what the comparison read, output_taken and answer_taken are what it took
/// of each at offset. Reads on from there for the samples, and reads the answer again from
/// its start up to offset for the line and column. With an error pending it finds nothing and
/// leaves the error; its own failures are taken, and it then finds nothing (m_found false).
FirstDifference first_difference(
    uint32_t offset, TextFile& output, int16_t output_taken, TextFile& answer, int16_t answer_taken);
