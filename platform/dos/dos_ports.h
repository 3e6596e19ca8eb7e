// The PC's I/O ports, read and written a byte at a time.
#pragma once

#include <cstdint>

inline uint8_t dos_port_read(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

inline void dos_port_write(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

/// Interrupts off until the matching dos_interrupts_restore(); returns the flags before.
inline uint16_t dos_interrupts_off()
{
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

inline void dos_interrupts_restore(uint16_t flags)
{
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc");
}
