// Environment lookup by name.
//
// Portable code: no operating-system calls here.
#include "common/environment.h"

#include "platform/files.h"

// Builds the key once, the upper-cased name with "=" at its end, then asks the platform for
// entries by rising index until one starts with the key or nullptr ends the list.
String environment_value(StringView requested)
{
    constexpr uint8_t NAME_LIMIT = 31;
    char key[NAME_LIMIT + 1];
    uint8_t key_length = 0;
    for (uint16_t at = 0; at < requested.m_length && key_length < NAME_LIMIT; ++at) {
        char character = requested.m_data[at];
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
        key[key_length++] = character;
    }
    key[key_length++] = '=';

    String value;
    for (uint16_t index = 0;; ++index) {
        const char* entry = platform::environment_entry(index);
        if (entry == nullptr)
            return value;
        uint8_t matched = 0;
        // The "=" in the key keeps PATH from matching "PATHEXT=...", and a shorter entry stops the
        // loop at its NUL.
        while (matched < key_length && entry[matched] == key[matched])
            ++matched;
        if (matched == key_length) {
            value.store(StringView::of_terminated(entry + key_length));
            return value;
        }
    }
}
