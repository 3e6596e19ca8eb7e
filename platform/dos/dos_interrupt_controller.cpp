// The PC's two 8259 interrupt controllers and channel 0 of its 8253/8254 timer chip.
#include "platform/dos/dos_interrupt_controller.h"

#include "platform/dos/dos_ports.h"

namespace {

constexpr uint16_t MASTER_COMMAND = 0x20;
constexpr uint16_t MASTER_DATA = 0x21;
constexpr uint16_t SLAVE_COMMAND = 0xA0;
constexpr uint16_t SLAVE_DATA = 0xA1;
// Operation command word 3: the in-service register for the next read, then the request
// register again, which is what a read finds otherwise.
constexpr uint8_t READ_IN_SERVICE = 0x0B;
constexpr uint8_t READ_REQUESTS = 0x0A;
// Operation command word 2: the end of interrupt of one line, 60h plus its number.
constexpr uint8_t SPECIFIC_END = 0x60;
constexpr uint8_t TIMER_LINE = 0x01;
constexpr uint8_t CASCADE_LINE = 0x04;
constexpr uint8_t CLOCK_LINE = 0x01;
constexpr uint16_t TIMER_CONTROL = 0x43;
constexpr uint16_t TIMER_CHANNEL_0 = 0x40;
// Channel 0, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t CHANNEL_0_MODE_3 = 0x36;

uint8_t dos_in_service(uint16_t command)
{
    dos_port_write(command, READ_IN_SERVICE);
    uint8_t lines = dos_port_read(command);
    dos_port_write(command, READ_REQUESTS);
    return lines;
}

void dos_end_lines(uint16_t command, uint8_t lines)
{
    for (uint8_t line = 0; line < 8; ++line)
        if ((lines & (1u << line)) != 0)
            dos_port_write(command, static_cast<uint8_t>(SPECIFIC_END | line));
}

}  // namespace

uint16_t dos_interrupt_masks()
{
    uint16_t flags = dos_interrupts_off();
    uint16_t masks = static_cast<uint16_t>(dos_port_read(SLAVE_DATA) << 8 | dos_port_read(MASTER_DATA));
    dos_interrupts_restore(flags);
    return masks;
}

void dos_interrupt_masks_set(uint16_t masks)
{
    uint16_t flags = dos_interrupts_off();
    dos_port_write(MASTER_DATA, static_cast<uint8_t>(masks));
    dos_port_write(SLAVE_DATA, static_cast<uint8_t>(masks >> 8));
    dos_interrupts_restore(flags);
}

void dos_clock_lines_unmask()
{
    uint16_t flags = dos_interrupts_off();
    uint8_t master = dos_port_read(MASTER_DATA);
    if ((master & (TIMER_LINE | CASCADE_LINE)) != 0)
        dos_port_write(MASTER_DATA, static_cast<uint8_t>(master & ~(TIMER_LINE | CASCADE_LINE)));
    uint8_t slave = dos_port_read(SLAVE_DATA);
    if ((slave & CLOCK_LINE) != 0)
        dos_port_write(SLAVE_DATA, static_cast<uint8_t>(slave & ~CLOCK_LINE));
    dos_interrupts_restore(flags);
}

bool dos_interrupt_in_service()
{
    uint16_t flags = dos_interrupts_off();
    uint8_t lines = static_cast<uint8_t>(dos_in_service(MASTER_COMMAND) | dos_in_service(SLAVE_COMMAND));
    dos_interrupts_restore(flags);
    return lines != 0;
}

void dos_interrupts_left_in_service_end()
{
    uint16_t flags = dos_interrupts_off();
    uint8_t slave = dos_in_service(SLAVE_COMMAND);
    dos_end_lines(SLAVE_COMMAND, slave);
    uint8_t master = dos_in_service(MASTER_COMMAND);
    dos_end_lines(MASTER_COMMAND, master);
    dos_interrupts_restore(flags);
}

void dos_timer_standard_rate()
{
    uint16_t flags = dos_interrupts_off();
    dos_port_write(TIMER_CONTROL, CHANNEL_0_MODE_3);
    // Divisor 0 is 65536.
    dos_port_write(TIMER_CHANNEL_0, 0);
    dos_port_write(TIMER_CHANNEL_0, 0);
    dos_interrupts_restore(flags);
}

void dos_timer_interrupt_end() { dos_port_write(MASTER_COMMAND, SPECIFIC_END); }
