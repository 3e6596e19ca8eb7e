// The opt-in limits of the child on Linux.
#include "common/platform/linux/linux_child_limits.h"

#include <sys/resource.h>

#include "common/platform/platform.h"

namespace {

uint32_t g_memory_kib = 0;
uint32_t g_output_kib = 0;

void posix_limit(int resource, uint32_t kib)
{
    if (kib == 0)
        return;
    rlim_t bytes = static_cast<rlim_t>(kib) * 1024;
    struct rlimit limit = {bytes, bytes};
    setrlimit(resource, &limit);
}

}  // namespace

void linux_child_limits_apply()
{
    posix_limit(RLIMIT_AS, g_memory_kib);
    posix_limit(RLIMIT_FSIZE, g_output_kib);
}

namespace platform {

void program_limits_set(uint32_t memory_kib, uint32_t output_kib)
{
    g_memory_kib = memory_kib;
    g_output_kib = output_kib;
}

}  // namespace platform
