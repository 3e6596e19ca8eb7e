// The memory a child leaves allocated, found by the owners in the memory control blocks.
#include "platform/dos/dos_leftover_memory.h"

#include <cstdint>

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_process.h"

namespace {

// A memory control block: type 'M' (more follow) or 'Z' (the last), the owner's program
// segment prefix (0: free) and the size in paragraphs, the block's memory following it.
constexpr uint8_t MORE_BLOCKS = 'M';
constexpr uint8_t LAST_BLOCK = 'Z';
constexpr uint16_t BLOCK_OWNER = 1;
constexpr uint16_t BLOCK_SIZE = 3;
constexpr uint16_t FREE = 0;
// A chain longer than this is no chain: the walk stops.
constexpr uint16_t BLOCKS_AT_MOST = 2048;
constexpr uint16_t OWNERS_ROOM = 48;
constexpr uint16_t FREED_AT_ONCE = 16;
// Enough rounds for a chain of BLOCKS_AT_MOST blocks.
constexpr uint16_t ROUNDS_AT_MOST = BLOCKS_AT_MOST / FREED_AT_ONCE + 1;
// In a program segment prefix: INT 20h at 0, the size of its file table at 32h and the table's
// far address at 34h (one byte per handle, FFh for none).
constexpr uint16_t PSP_SIGNATURE = 0x20CD;
constexpr uint16_t PSP_HANDLE_COUNT = 0x32;
constexpr uint16_t PSP_HANDLE_TABLE = 0x34;
constexpr uint8_t NO_FILE = 0xFF;

uint16_t g_owners[OWNERS_ROOM];
uint16_t g_owner_count = 0;
bool g_noted = false;

// The first memory control block, from DOS's list of lists (52h): the word before it.
uint16_t dos_first_block()
{
    uint16_t segment;
    uint16_t offset;
    asm volatile("pushw %%es\n\tmovb $0x52, %%ah\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 :
                 : "eax", "memory");
    return dos_far_read_word(segment, static_cast<uint16_t>(offset - 2));
}

bool dos_noted_owner(uint16_t owner)
{
    for (uint16_t at = 0; at < g_owner_count; ++at)
        if (g_owners[at] == owner)
            return true;
    return false;
}

// Calls visit(block segment, owner) for each block of the chain; false when visit stops it.
template <typename Visit>
void dos_walk_blocks(Visit visit)
{
    uint16_t block = dos_first_block();
    for (uint16_t count = 0; count < BLOCKS_AT_MOST; ++count) {
        uint8_t type = dos_far_read_byte(block, 0);
        if (type != MORE_BLOCKS && type != LAST_BLOCK)
            return;
        if (!visit(block, dos_far_read_word(block, BLOCK_OWNER)) || type == LAST_BLOCK)
            return;
        uint32_t next = static_cast<uint32_t>(block) + dos_far_read_word(block, BLOCK_SIZE) + 1;
        if (next > 0xFFFF)
            return;
        block = static_cast<uint16_t>(next);
    }
}

void dos_free_block(uint16_t block)
{
    uint16_t function = 0x4900;
    asm volatile("pushw %%es\n\tmovw %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(function)
                 : "r"(static_cast<uint16_t>(block + 1))
                 : "memory", "cc");
}

void dos_set_current_psp(uint16_t psp)
{
    DosCall call;
    call.m_ax = 0x5000;
    call.m_bx = psp;
    dos_call(call);
}

// A block that holds its owner's program segment prefix: a program that stayed resident or
// was left behind, whose open files DOS never closed. They are closed as that program's own,
// so that DOS's file table gets their entries back.
void dos_close_files_of(uint16_t block, uint16_t owner, uint16_t own_psp)
{
    if (owner != block + 1 || dos_far_read_word(owner, 0) != PSP_SIGNATURE)
        return;
    uint16_t count = dos_far_read_word(owner, PSP_HANDLE_COUNT);
    uint16_t table_offset = dos_far_read_word(owner, PSP_HANDLE_TABLE);
    uint16_t table_segment = dos_far_read_word(owner, PSP_HANDLE_TABLE + 2);
    if (count > 255)
        count = 255;
    dos_set_current_psp(owner);
    for (uint16_t handle = 0; handle < count; ++handle) {
        if (dos_far_read_byte(table_segment, static_cast<uint16_t>(table_offset + handle)) == NO_FILE)
            continue;
        DosCall call;
        call.m_ax = 0x3E00;
        call.m_bx = handle;
        dos_call(call);
    }
    dos_set_current_psp(own_psp);
}

}  // namespace

void dos_memory_owners_note()
{
    g_owner_count = 0;
    g_noted = true;
    dos_walk_blocks([](uint16_t, uint16_t owner) {
        if (owner == FREE || dos_noted_owner(owner))
            return true;
        if (g_owner_count == OWNERS_ROOM) {
            // An owner left out could be freed: no note at all.
            g_noted = false;
            return false;
        }
        g_owners[g_owner_count++] = owner;
        return true;
    });
}

void dos_memory_leftovers_free()
{
    if (!g_noted)
        return;
    g_noted = false;
    // Freeing changes no block's place in the chain; the blocks found are freed after each
    // walk all the same, and walked again until none is left.
    for (uint16_t round = 0; round < ROUNDS_AT_MOST; ++round) {
        uint16_t found[FREED_AT_ONCE];
        uint16_t count = 0;
        dos_walk_blocks([&](uint16_t block, uint16_t owner) {
            if (owner != FREE && !dos_noted_owner(owner))
                found[count++] = block;
            return count < FREED_AT_ONCE;
        });
        if (count == 0)
            return;
        for (uint16_t at = 0; at < count; ++at) {
            dos_close_files_of(found[at], dos_far_read_word(found[at], BLOCK_OWNER), dos_psp_segment);
            dos_free_block(found[at]);
        }
    }
}
