// Signals on Linux, in the words the C library gives them.
#include <signal.h>
#include <string.h>

#include "platform/program.h"

namespace platform {

const char* signal_words(uint8_t signal)
{
    // Not strsignal(): its words follow the locale, and a report is read by scripts.
    const char* words = sigdescr_np(signal);
    return words != nullptr ? words : "";
}

uint8_t output_limit_signal() { return SIGXFSZ; }

}  // namespace platform
