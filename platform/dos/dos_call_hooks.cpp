// Putting the run's hooks on INT 21h, INT 16h and INT 15h, and taking them off again.
#include "platform/dos/dos_call_hooks.h"

#include "platform/dos/dos_calls.h"
#include "platform/pc.h"

extern "C" {
void dos_dos_call_hook();
void dos_keyboard_hook();
void dos_bios_services_hook();
extern platform::FarAddress dos_previous_dos_call;
extern platform::FarAddress dos_previous_keyboard;
extern platform::FarAddress dos_previous_bios_services;
}

namespace {

constexpr uint8_t DOS_INTERRUPT = 0x21;
constexpr uint8_t KEYBOARD_INTERRUPT = 0x16;
constexpr uint8_t BIOS_SERVICES_INTERRUPT = 0x15;

platform::FarAddress dos_code_address(void (*entry)())
{
    return platform::FarAddress{dos_offset_of(reinterpret_cast<const void*>(entry)), dos_own_segment()};
}

}  // namespace

void dos_call_hooks_install()
{
    dos_calls_under_way = 0;
    dos_previous_dos_call = platform::interrupt_vector_get(DOS_INTERRUPT);
    dos_previous_keyboard = platform::interrupt_vector_get(KEYBOARD_INTERRUPT);
    dos_previous_bios_services = platform::interrupt_vector_get(BIOS_SERVICES_INTERRUPT);
    platform::interrupt_vector_set(KEYBOARD_INTERRUPT, dos_code_address(&dos_keyboard_hook));
    platform::interrupt_vector_set(BIOS_SERVICES_INTERRUPT, dos_code_address(&dos_bios_services_hook));
    // The last: the vector calls above go to DOS by it.
    platform::interrupt_vector_set(DOS_INTERRUPT, dos_code_address(&dos_dos_call_hook));
}

void dos_call_hooks_remove()
{
    // A child ended from inside one of the program's handlers or hooks left them counted.
    dos_calls_under_way = 0;
    dos_interrupt_stack_in_use = 0;
    platform::interrupt_vector_set(DOS_INTERRUPT, dos_previous_dos_call);
    platform::interrupt_vector_set(KEYBOARD_INTERRUPT, dos_previous_keyboard);
    platform::interrupt_vector_set(BIOS_SERVICES_INTERRUPT, dos_previous_bios_services);
}

void dos_call_direct(DosCall& call)
{
    if (dos_previous_dos_call.m_segment == 0) {
        dos_call(call);
        return;
    }
    // As INT 21h calls it: the flags, interrupts off, a far call.
    asm volatile("pushfw\n\tcli\n\tlcallw *%[target]"
                 : "+a"(call.m_ax), "+b"(call.m_bx), "+c"(call.m_cx), "+d"(call.m_dx), "+S"(call.m_si), "+D"(call.m_di),
                 "=@ccc"(call.m_carry)
                 : [target] "m"(dos_previous_dos_call)
                 : "memory");
}
