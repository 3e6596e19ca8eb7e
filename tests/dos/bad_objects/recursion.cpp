// For the build checks' tests: a function that calls itself, of unknown depth.
#include <cstdint>

extern "C" void dos_main();
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

[[gnu::noinline]] int walk(int left)
{
    volatile char mark[16];
    mark[0] = static_cast<char>(left);
    return left <= 1 ? left : walk(left - 1) + walk(left - 2) + mark[0];
}

extern "C" void dos_main()
{
    volatile int result = walk(10);
    (void)result;
    for (;;) {}
}
