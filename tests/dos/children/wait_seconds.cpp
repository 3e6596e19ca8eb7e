// A DOS child that waits the number of seconds given as its argument by the time of day
// (2Ch), then ends with return code 0.
#include "platform/dos/dos_calls.h"
#include "platform/files.h"

namespace {

// Hundredths of a second since midnight.
uint32_t now()
{
    DosCall call;
    call.m_ax = 0x2C00;
    dos_call(call);
    uint32_t hours = call.m_cx >> 8;
    uint32_t minutes = call.m_cx & 0xFF;
    uint32_t seconds = call.m_dx >> 8;
    uint32_t hundredths = call.m_dx & 0xFF;
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

}  // namespace

void program_entry()
{
    uint32_t wanted = 0;
    for (const char* at = platform::argument(1); *at >= '0' && *at <= '9'; ++at)
        wanted = wanted * 10 + static_cast<uint32_t>(*at - '0');
    wanted *= 100;
    constexpr uint32_t DAY = 24UL * 60 * 60 * 100;
    uint32_t start = now();
    for (;;) {
        uint32_t elapsed = (now() + DAY - start) % DAY;
        if (elapsed >= wanted)
            break;
    }
    platform::process_exit(0);
}
