// Program start, the ending sequence, and the checks that end a program with a run-time stop.
//
// Portable code: no operating-system calls here.
#include "common/run_time_stop.h"

#include "common/diagnostic.h"
#include "common/stop_cause.h"
#include "common/text_file.h"
#include "platform/files.h"
#include "reports/report_file.h"

namespace {

void write_hex(char* text, uint16_t value)
{
    const char* digits = "0123456789ABCDEF";
    for (int position = 3; position >= 0; --position) {
        text[position] = digits[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
}

void on_break() { halt(EXIT_BREAK); }

// Standard input and output are closed as a text file closes, so waiting output is written;
// other open text files keep their waiting bytes, as the platform closes their handles.
void close_standard_files()
{
    text_close(g_standard_input);
    text_close(g_standard_output);
}

}  // namespace

void runtime_start()
{
    text_bind_standard(g_standard_input, platform::STANDARD_INPUT, false);
    text_bind_standard(g_standard_output, platform::STANDARD_OUTPUT, true);
    platform::break_install(&on_break);
}

void halt(uint8_t status)
{
    close_standard_files();
    platform::process_exit(status);
}

void format_error_location(const void* where, char text[9])
{
    // The image offset split like a real-mode address: a 64 KiB segment number and the offset.
    uint32_t offset = platform::image_offset(where);
    write_hex(text, static_cast<uint16_t>(offset >> 16));
    text[4] = ':';
    write_hex(text + 5, static_cast<uint16_t>(offset & 0xFFFF));
}

void run_time_stop(uint16_t code, const void* where)
{
    close_standard_files();
    // The message goes out through a fresh standard output, written at once, so that it is
    // not lost behind an earlier write failure.
    io_error_take();
    text_bind_standard(g_standard_output, platform::STANDARD_OUTPUT, true);
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    uint8_t low = static_cast<uint8_t>(code & 0xFF);
    line[14] = static_cast<char>('0' + low / 100);
    line[15] = static_cast<char>('0' + low / 10 % 10);
    line[16] = static_cast<char>('0' + low % 10);
    format_error_location(where, line + 21);
    text_write_string(g_standard_output, StringView(line, sizeof line - 1));
    text_close(g_standard_output);
    stop_cause_complete(code);
    diagnostic_write(stop_cause_line());
    report_finish_at_stop(code, stop_cause_words());
    platform::process_exit(low);
}

[[gnu::noinline]] void stop_here(uint16_t code) { run_time_stop(code, __builtin_return_address(0)); }

[[gnu::noinline]] void range_check(int32_t value, int32_t minimum, int32_t maximum)
{
    if (value < minimum || value > maximum)
        run_time_stop(STOP_RANGE, __builtin_return_address(0));
}

[[gnu::noinline]] int16_t add_checked(int16_t left, int16_t right)
{
    int16_t sum;
    if (__builtin_add_overflow(left, right, &sum))
        run_time_stop(STOP_OVERFLOW, __builtin_return_address(0));
    return sum;
}

[[gnu::noinline]] void io_error_check()
{
    uint16_t code = io_error_take();
    if (code != 0)
        run_time_stop(code, __builtin_return_address(0));
}

[[gnu::noinline]] int32_t round_to_int32(long double value)
{
    // The coprocessor's own rounding (FISTP in the rounding mode it starts in: to nearest, ties
    // to even), not sums with 2^63, which hold only where the arithmetic really has the 64-bit
    // mantissa; emulated coprocessors often compute in double precision.
    constexpr long double LIMIT = 9223372036854775808.0L;
    if (!(value > -LIMIT && value < LIMIT))
        run_time_stop(STOP_INVALID_OPERATION, __builtin_return_address(0));
    int64_t rounded = __builtin_llrintl(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX)
        run_time_stop(STOP_INVALID_OPERATION, __builtin_return_address(0));
    return static_cast<int32_t>(rounded);
}
