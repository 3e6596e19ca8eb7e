// For the build checks' tests: one frame larger than the stack.
#include <cstdint>

extern "C" void dos_main();
extern "C" uint16_t dos_psp_segment;
uint16_t dos_psp_segment;

void use(volatile char* bytes) { bytes[0] = 1; }

extern "C" void dos_main()
{
    volatile char bytes[20000];
    use(bytes);
    for (;;) {}
}
