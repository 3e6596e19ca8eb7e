// The runner's console texts, written to standard output byte for byte.
//
// Portable code: no operating-system calls here.
#include "runner/console_texts.h"

#include "common/text_file.h"

namespace {

// Writes the runner's fixed texts to standard output piece by piece, with no line put together in
// memory first, so the order of the calls is the order of the bytes. The banner and the usage end
// their text lines with CR_LF and then add one more line end. The error lines and the co-processor
// line have that last line end alone.
constexpr char BANNER[] = "Hourvane 1.0 - time-limited program runner";
constexpr char USAGE_HEAD[] = "Usage:";
// The trailing blanks belong to the text.
constexpr char USAGE[] = "     Hourvane.exe  TimeInSeconds  ExeFileName                             ";
constexpr char ERROR_PREFIX[] = "Error: ";
constexpr char WRONG_TIME[] = "wrong TIME value: ";
constexpr char WRONG[] = "wrong ";
constexpr char VALUE[] = " value: ";
constexpr char NO_COPROCESSOR[] = "Numeric co-processor required";
constexpr char CR_LF[] = "\r\n";

// One is taken off for the terminating NUL that sizeof counts. A text whose length changes, say by
// trailing blanks trimmed from USAGE, stops the build here.
static_assert(sizeof BANNER - 1 == 42);
static_assert(sizeof USAGE - 1 == 74);
static_assert(sizeof WRONG_TIME - 1 == 18);

}  // namespace

void write_banner()
{
    text_write_string(g_standard_output, BANNER);
    text_write_string(g_standard_output, CR_LF);
    text_write_line_end(g_standard_output);
}

void write_usage()
{
    text_write_string(g_standard_output, USAGE_HEAD);
    text_write_string(g_standard_output, CR_LF);
    text_write_string(g_standard_output, USAGE);
    text_write_string(g_standard_output, CR_LF);
    text_write_line_end(g_standard_output);
}

void write_time_error(StringView argument)
{
    text_write_string(g_standard_output, ERROR_PREFIX);
    text_write_string(g_standard_output, WRONG_TIME);
    text_write_string(g_standard_output, argument);
    text_write_line_end(g_standard_output);
}

// For HOURVANE_TMP set to 12x the line reads "Error: wrong HOURVANE_TMP value: 12x".
void write_value_error(StringView name, StringView value)
{
    text_write_string(g_standard_output, ERROR_PREFIX);
    text_write_string(g_standard_output, WRONG);
    text_write_string(g_standard_output, name);
    text_write_string(g_standard_output, VALUE);
    text_write_string(g_standard_output, value);
    text_write_line_end(g_standard_output);
}

void write_coprocessor_required()
{
    text_write_string(g_standard_output, NO_COPROCESSOR);
    text_write_line_end(g_standard_output);
}
