// The run's second clock. At every interrupt of the real-time clock the time since the start
// is counted in timer ticks; a tick that the timer has not brought by a quarter tick after its
// time is given to the handler of vector 08h from here, after the timer's lines and mode are
// re-armed. Each clock re-arms the other, so that a child would have to stop both at once.
#include "platform/dos/dos_second_clock.h"

#include <cstdint>

#include "platform/dos/dos_interrupt_controller.h"
#include "platform/dos/dos_pc.h"
#include "platform/dos/dos_ports.h"
#include "platform/pc.h"

namespace {

using platform::FarAddress;

constexpr uint8_t CLOCK_INTERRUPT = 0x70;
constexpr uint16_t CMOS_INDEX = 0x70;
constexpr uint16_t CMOS_DATA = 0x71;
constexpr uint8_t REGISTER_A = 0x0A;
constexpr uint8_t REGISTER_B = 0x0B;
// Register A: the 32768 Hz time base (bits 4 to 6) and rate 6, 1024 interrupts a second, the
// BIOS's own; bit 7 is the update flag, read only.
constexpr uint8_t STANDARD_RATE = 0x26;
constexpr uint8_t RATE_BITS = 0x7F;
constexpr uint8_t PERIODIC_INTERRUPT = 0x40;
// Time in 1/1024 of a timer chip clock: a clock interrupt is 1193182 of them, a tick 65536.
constexpr uint32_t TIMER_CHIP_HZ = 1193182;
constexpr uint32_t TICK_UNITS = 65536UL * 1024;
constexpr uint32_t LATE_UNITS = TICK_UNITS / 4;
// A clock that has not come for this many timer ticks is taken for stopped: the timer alone
// counts then.
constexpr uint16_t CLOCK_SILENT_TICKS = 2;

volatile bool g_running = false;
volatile bool g_giving = false;
// Whole ticks since the start by the second clock, and the part of the next one.
volatile uint32_t g_clock_ticks = 0;
volatile uint32_t g_clock_part = 0;
volatile bool g_clock_seen = false;
volatile uint16_t g_ticks_since_clock = 0;
// Ticks passed on to the handler of vector 08h, by the timer or from here.
volatile uint32_t g_ticks_given = 0;
FarAddress g_clock_before = {};
}  // namespace

// Read by the INT 21h hook, which puts it back on vector 70h at the child's every call: the
// program's clock handler while the clock runs, 0:0 otherwise.
extern "C" FarAddress dos_clock_vector;
FarAddress dos_clock_vector = {};

namespace {

FarAddress g_clock_handler = {};
uint8_t g_register_a = 0;
uint8_t g_register_b = 0;

uint8_t dos_cmos_read(uint8_t index)
{
    dos_port_write(CMOS_INDEX, index);
    return dos_port_read(CMOS_DATA);
}

void dos_cmos_write(uint8_t index, uint8_t value)
{
    dos_port_write(CMOS_INDEX, index);
    dos_port_write(CMOS_DATA, value);
}

// With interrupts off: the periodic interrupt on at the standard rate.
void dos_clock_rearm()
{
    if ((dos_cmos_read(REGISTER_A) & RATE_BITS) != STANDARD_RATE)
        dos_cmos_write(REGISTER_A, STANDARD_RATE);
    uint8_t b = dos_cmos_read(REGISTER_B);
    if ((b & PERIODIC_INTERRUPT) == 0)
        dos_cmos_write(REGISTER_B, static_cast<uint8_t>(b | PERIODIC_INTERRUPT));
}

bool dos_tick_overdue()
{
    uint32_t due = g_ticks_given + 1;
    return g_clock_ticks > due || (g_clock_ticks == due && g_clock_part >= LATE_UNITS);
}

void dos_on_clock()
{
    // The BIOS's handler acknowledges the clock and both controllers, and counts its waits.
    platform::interrupt_call(g_clock_before);
    if (!g_running)
        return;
    dos_clock_rearm();
    g_clock_seen = true;
    g_ticks_since_clock = 0;
    uint32_t part = g_clock_part + TIMER_CHIP_HZ;
    if (part >= TICK_UNITS) {
        part -= TICK_UNITS;
        g_clock_ticks = g_clock_ticks + 1;
    }
    g_clock_part = part;
    if (g_giving || !dos_tick_overdue())
        return;
    // The timer's ticks do not reach the program's handler: the child took vector 08h, masked
    // IRQ 0 or stopped the timer chip. The tick is given from here, once at a time.
    dos_clock_lines_unmask();
    dos_timer_standard_rate();
    g_ticks_given = g_ticks_given + 1;
    g_giving = true;
    dos_timer_tick_give();
    g_giving = false;
}

}  // namespace

void dos_second_clock_start()
{
    // A program with no handler on the timer's vector keeps no time by it.
    if (!dos_timer_handler_present())
        return;
    g_clock_ticks = 0;
    g_clock_part = 0;
    g_ticks_given = 0;
    g_clock_seen = false;
    g_ticks_since_clock = 0;
    g_giving = false;
    g_clock_before = platform::interrupt_vector_get(CLOCK_INTERRUPT);
    g_clock_handler = platform::interrupt_handler_address(&dos_on_clock);
    platform::interrupt_vector_set(CLOCK_INTERRUPT, g_clock_handler);
    uint16_t flags = dos_interrupts_off();
    g_register_a = static_cast<uint8_t>(dos_cmos_read(REGISTER_A) & RATE_BITS);
    g_register_b = dos_cmos_read(REGISTER_B);
    g_running = true;
    dos_clock_vector = g_clock_handler;
    dos_clock_rearm();
    dos_interrupts_restore(flags);
    dos_clock_lines_unmask();
}

void dos_second_clock_stop()
{
    if (!g_running)
        return;
    uint16_t flags = dos_interrupts_off();
    g_running = false;
    dos_clock_vector = FarAddress{};
    dos_cmos_write(REGISTER_B, g_register_b);
    dos_cmos_write(REGISTER_A, g_register_a);
    dos_interrupts_restore(flags);
    platform::interrupt_vector_set(CLOCK_INTERRUPT, g_clock_before);
}

bool dos_second_clock_admits_tick()
{
    if (!g_running || g_giving)
        return true;
    // The clock's vector and lines back, should the child have taken them.
    if (!(dos_vector_read(CLOCK_INTERRUPT) == g_clock_handler))
        dos_vector_write(CLOCK_INTERRUPT, g_clock_handler);
    dos_clock_rearm();
    dos_clock_lines_unmask();
    bool clock_runs = g_clock_seen && g_ticks_since_clock < CLOCK_SILENT_TICKS;
    g_ticks_since_clock = static_cast<uint16_t>(g_ticks_since_clock + 1);
    if (clock_runs && g_ticks_given > g_clock_ticks) {
        // Before its time by the second clock: the timer chip runs fast.
        dos_timer_standard_rate();
        dos_timer_interrupt_end();
        return false;
    }
    g_ticks_given = g_ticks_given + 1;
    return true;
}
