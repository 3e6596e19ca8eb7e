// The child's opt-in limits.
//
// Portable code: no operating-system calls here.
#include "runner/child_limits.h"

#include "common/environment.h"
#include "platform/program.h"
#include "runner/console_texts.h"

bool positive_decimal(StringView text, uint32_t& value)
{
    if (text.m_length == 0)
        return false;
    uint64_t number = 0;
    for (uint16_t at = 0; at < text.m_length; ++at) {
        char digit = text.m_data[at];
        if (digit < '0' || digit > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(digit - '0');
        if (number > UINT32_MAX)
            number = UINT32_MAX + uint64_t{1};
    }
    if (number == 0)
        return false;
    value = number > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(number);
    return true;
}

namespace {

bool read_limit(StringView name, uint32_t& kib)
{
    String value = environment_value(name);
    kib = 0;
    if (value.length() == 0 || positive_decimal(value.view(), kib))
        return true;
    write_value_error(name, value.view());
    return false;
}

}  // namespace

bool child_limits_read(platform::ProgramLimits& limits)
{
    return read_limit("HOURVANE_MEMORY", limits.m_memory_kib) && read_limit("HOURVANE_OUTPUT", limits.m_output_kib)
        && read_limit("HOURVANE_PROCESSES", limits.m_processes);
}
