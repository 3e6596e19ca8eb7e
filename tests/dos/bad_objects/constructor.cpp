// For the build checks' tests: a global whose constructor would have to run at start.
#include <cstdint>

extern "C" void dos_main();
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

volatile int g_source = 5;

struct Counted {
    int m_value;
    Counted()
        : m_value(g_source)
    {
    }
};
Counted g_counted;

extern "C" void dos_main()
{
    for (;;)
        g_source = g_counted.m_value;
}
