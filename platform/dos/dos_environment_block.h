// The environment block as DOS keeps it: entries "name=value", each ended by a NUL, the last
// followed by an empty entry, below 32 KiB. Walked where it lies, a byte at a time through
// read(offset), so that the walk is the same on the host as on DOS.
//
// No DOS call and no assembly here.
#pragma once

#include <cstdint>

/// DOS keeps an environment below 32 KiB.
inline constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;

/// An entry is cut after the longest name the lookup compares (31 characters and "="), and
/// the longest value it keeps (255): the lookup then finds what the whole entry gives.
inline constexpr uint16_t ENVIRONMENT_ENTRY_ROOM = 32 + 255 + 1;

/// The bytes of the entry at offset, up to its NUL or the limit.
template <typename ReadByte>
uint16_t dos_environment_entry_length(ReadByte read, uint16_t offset)
{
    uint16_t length = 0;
    while (offset + length < ENVIRONMENT_LIMIT && read(static_cast<uint16_t>(offset + length)) != 0)
        ++length;
    return length;
}

/// True when the block ends, by its empty entry, within the limit.
template <typename ReadByte>
bool dos_environment_ends(ReadByte read)
{
    uint16_t offset = 0;
    for (;;) {
        uint16_t length = dos_environment_entry_length(read, offset);
        if (offset + length >= ENVIRONMENT_LIMIT)
            return false;
        if (length == 0)
            return true;
        offset = static_cast<uint16_t>(offset + length + 1);
    }
}

/// Reads the entries in turn: asking for the next index walks on from the last one, an
/// earlier index starts again from the first. The block must end (dos_environment_ends()).
class EnvironmentCursor {
public:
    /// Entry index, cut to ENVIRONMENT_ENTRY_ROOM - 1 bytes and NUL-terminated, in a room the
    /// next call reuses; nullptr past the last.
    template <typename ReadByte>
    const char* entry(uint16_t index, ReadByte read)
    {
        if (index < m_index) {
            m_index = 0;
            m_offset = 0;
        }
        for (;;) {
            uint16_t length = dos_environment_entry_length(read, m_offset);
            if (length == 0)
                return nullptr;
            if (m_index == index) {
                uint16_t kept = length < ENVIRONMENT_ENTRY_ROOM - 1 ? length : ENVIRONMENT_ENTRY_ROOM - 1;
                for (uint16_t at = 0; at < kept; ++at)
                    m_entry[at] = static_cast<char>(read(static_cast<uint16_t>(m_offset + at)));
                m_entry[kept] = '\0';
                return m_entry;
            }
            m_offset = static_cast<uint16_t>(m_offset + length + 1);
            ++m_index;
        }
    }

private:
    // The entries before m_index have been walked; m_offset is where entry m_index starts.
    uint16_t m_index = 0;
    uint16_t m_offset = 0;
    char m_entry[ENVIRONMENT_ENTRY_ROOM] = {};
};
