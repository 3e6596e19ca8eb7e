// The child's opt-in limits.
//
// Portable code: no operating-system calls here.
#include "runner/child_limits.h"

#include "common/environment.h"
#include "platform/program.h"
#include "runner/console_texts.h"

// Turns the three limit settings into 32-bit numbers and hands them to the platform in one call,
// made only when none was refused.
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
        // Held at 4294967296, one past the largest result, so that the next step stays below 2^36
        // however many digits follow. The loop still runs on, since a later character that is no
        // digit must refuse the value.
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

// The core HOURVANE_CORE names (decimal, from 0), as m_core: its number + 1; 0 when unset.
bool read_core(uint32_t& core)
{
    constexpr uint32_t MOST_CORES = 1024;
    String value = environment_value("HOURVANE_CORE");
    core = 0;
    if (value.length() == 0)
        return true;
    uint32_t number = 0;
    for (uint16_t at = 0; at < value.length(); ++at) {
        char digit = value.view().m_data[at];
        if (digit < '0' || digit > '9' || number >= MOST_CORES) {
            number = MOST_CORES;
            break;
        }
        number = number * 10 + static_cast<uint32_t>(digit - '0');
    }
    if (number >= MOST_CORES) {
        write_value_error("HOURVANE_CORE", value.view());
        return false;
    }
    core = number + 1;
    return true;
}

}  // namespace

bool child_limits_read(platform::ProgramLimits& limits, uint32_t& wall_ms)
{
    return read_limit("HOURVANE_MEMORY", limits.m_memory_kib) && read_limit("HOURVANE_OUTPUT", limits.m_output_kib)
        && read_limit("HOURVANE_PROCESSES", limits.m_processes) && read_core(limits.m_core)
        && read_limit("HOURVANE_CPU_MS", limits.m_cpu_ms) && read_limit("HOURVANE_WALL_MS", wall_ms);
}
