// The DOS platform's way into DOS and into memory outside the program's segment.
//
// The program's code, data and stack share one segment, held in CS, DS, ES and SS; FS is the
// one segment register that the compiled code never uses, so reaching other memory goes
// through it.
#pragma once

#include <cstdint>

/// The registers of one INT 21h call, in and out, and the carry flag that DOS sets on failure.
struct DosCall {
    uint16_t m_ax = 0;
    uint16_t m_bx = 0;
    uint16_t m_cx = 0;
    uint16_t m_dx = 0;
    uint16_t m_si = 0;
    uint16_t m_di = 0;
    bool m_carry = false;
};

/// Calls INT 21h with the registers of call; DS and ES stay the program's own.
inline void dos_call(DosCall& call)
{
    asm volatile("int $0x21"
                 : "+a"(call.m_ax), "+b"(call.m_bx), "+c"(call.m_cx), "+d"(call.m_dx), "+S"(call.m_si), "+D"(call.m_di),
                 "=@ccc"(call.m_carry)
                 :
                 : "memory");
}

/// The program's one segment.
inline uint16_t dos_own_segment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

/// The offset of an object of the program in its segment.
inline uint16_t dos_offset_of(const void* address)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address));
}

inline uint8_t dos_far_read_byte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t dos_far_read_word(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline void dos_far_write_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
                 : "memory");
}

inline void dos_far_write_word(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
                 : "memory");
}
