// For the build checks' tests: frames that each fit the stack, in a chain that does not.
#include <cstdint>

extern "C" void dos_main();
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

[[gnu::noinline]] void use(volatile char* bytes) { bytes[0] = 1; }

[[gnu::noinline]] void third()
{
    volatile char bytes[6000];
    use(bytes);
}

[[gnu::noinline]] void second()
{
    volatile char bytes[6000];
    use(bytes);
    third();
}

extern "C" void dos_main()
{
    volatile char bytes[6000];
    use(bytes);
    second();
    for (;;) {}
}
