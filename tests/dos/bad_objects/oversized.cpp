// For the build checks' tests: data that, with the stack, does not fit one 64 KiB segment.
#include <cstdint>

extern "C" void dos_main();
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

volatile char g_table[50000];

extern "C" void dos_main()
{
    for (;;)
        g_table[0] = 1;
}
