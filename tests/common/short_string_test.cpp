// The short string: store, concatenation and equality.
#include "common/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <uint8_t N>
std::string text_of(const ShortString<N>& value)
{
    return std::string(value.data(), value.length());
}

StringView view_of(const std::string& text) { return StringView(text.data(), static_cast<uint16_t>(text.size())); }

TEST(ShortString, StoreKeepsWhatFitsTheDestination)
{
    ShortString<5> small;
    small.store("abcdefgh");
    EXPECT_EQ(text_of(small), "abcde");
    small.store("xy");
    EXPECT_EQ(text_of(small), "xy");

    std::string long_text(300, 'q');
    String full(view_of(long_text));
    EXPECT_EQ(full.length(), 255);
    EXPECT_EQ(text_of(full), std::string(255, 'q'));
}

TEST(ShortString, ConcatenationCutsAt255)
{
    std::string left(200, 'L');
    std::string right;
    for (int index = 0; index < 100; ++index)
        right.push_back(static_cast<char>('0' + index % 10));
    String joined(view_of(left));
    joined.append(view_of(right));
    EXPECT_EQ(joined.length(), 255);
    EXPECT_EQ(text_of(joined), left + right.substr(0, 55));

    // A full string no longer grows, by string or by character.
    joined.append("more");
    joined.append('!');
    EXPECT_EQ(text_of(joined), left + right.substr(0, 55));

    String exact(view_of(std::string(254, 'a')));
    exact.append("bc");
    EXPECT_EQ(text_of(exact), std::string(254, 'a') + "b");
}

TEST(ShortString, EqualityNeedsTheSameLengthAndBytes)
{
    String profit("profit");
    EXPECT_TRUE(profit == StringView("profit"));
    EXPECT_FALSE(profit == StringView("Profit"));
    EXPECT_FALSE(profit == StringView("profi"));
    EXPECT_FALSE(profit == StringView("profits"));
    EXPECT_TRUE(String() == StringView(""));
    // Bytes after the length do not count, and bytes above 127 compare by value.
    String cut("abcdef");
    cut.store("abc");
    EXPECT_TRUE(cut == String("abc"));
    const char high[] = {'\xE9', 'a'};
    EXPECT_FALSE(String(StringView(high, 2))
        == StringView("\x69"
                      "a"));
    EXPECT_TRUE(String(StringView(high, 2)) == StringView(high, 2));
}

}  // namespace
