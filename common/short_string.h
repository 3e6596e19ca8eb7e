// The short string: a length byte and up to N characters, with no heap and no terminator.
//
// Portable code: no operating-system calls here.
#pragma once

#include <cstddef>
#include <cstdint>

/// A read-only view of bytes that the viewer does not own.
struct StringView {
    const char* m_data = nullptr;
    uint16_t m_length = 0;

    constexpr StringView() = default;
    constexpr StringView(const char* data, uint16_t length)
        : m_data(data)
        , m_length(length)
    {
    }
    template <size_t N>
    constexpr StringView(const char (&literal)[N])
        : m_data(literal)
        , m_length(N - 1)
    {
    }

    /// A view of a NUL-terminated byte string, at most 65535 bytes long.
    static StringView of_terminated(const char* text)
    {
        uint16_t length = 0;
        while (length < UINT16_MAX && text[length] != '\0')
            ++length;
        return StringView(text, length);
    }
};

inline bool operator==(StringView left, StringView right)
{
    return left.m_length == right.m_length && __builtin_memcmp(left.m_data, right.m_data, left.m_length) == 0;
}

/// A string of at most N characters (N <= 255). Every store and append keeps what fits and
/// drops the rest, so a full string no longer grows.
template <uint8_t N>
struct ShortString {
    static constexpr uint8_t CAPACITY = N;

    uint8_t m_length = 0;
    char m_data[N] = {};

    constexpr ShortString() = default;
    explicit ShortString(StringView source) { store(source); }

    uint8_t length() const { return m_length; }
    const char* data() const { return m_data; }
    StringView view() const { return StringView(m_data, m_length); }
    char operator[](uint8_t index) const { return m_data[index]; }

    void clear() { m_length = 0; }

    /// Keeps the first min(N, source length) characters of the source.
    void store(StringView source)
    {
        uint16_t count = source.m_length < N ? source.m_length : N;
        __builtin_memmove(m_data, source.m_data, count);
        m_length = static_cast<uint8_t>(count);
    }

    /// Concatenation: appends as much of the tail as still fits.
    void append(StringView tail)
    {
        uint16_t room = static_cast<uint16_t>(N - m_length);
        uint16_t count = tail.m_length < room ? tail.m_length : room;
        __builtin_memmove(m_data + m_length, tail.m_data, count);
        m_length = static_cast<uint8_t>(m_length + count);
    }

    void append(char character) { append(StringView(&character, 1)); }

    bool operator==(const ShortString& other) const { return view() == other.view(); }
    bool operator==(StringView other) const { return view() == other; }
};

/// The string type of both programs: every variable and intermediate holds up to 255 characters.
using String = ShortString<255>;
