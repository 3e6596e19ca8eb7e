// The number conversions.
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

StringView view_of(const std::string& text) { return StringView(text.data(), static_cast<uint16_t>(text.size())); }

struct ConversionCase {
    std::string text;
    int32_t value;
    uint16_t error_position;
};

TEST(TextToNumber, FollowsTheConversionTable)
{
    const ConversionCase cases[] = {
        {"", 0, 1},
        {"   ", 0, 4},
        {"  -5", -5, 0},
        {"12 ", 0, 3},
        {"1x", 0, 2},
        {"+", 0, 2},
        {"-", 0, 2},
        {"$", 0, 2},
        {"- 5", 0, 2},
        {"$1F", 31, 0},
        {"2147483647", 2147483647, 0},
        {"2147483648", 0, 11},
        {"-2147483648", INT32_MIN, 0},
        {"3000000000", 0, 10},
        {"$100000000", 0, 10},
        // Hexadecimal is a bit pattern, negated without a range test.
        {"$FFFFFFFF", -1, 0},
        {"$80000000", INT32_MIN, 0},
        {"-$1", -1, 0},
        {"$1e", 30, 0},
        {"+5", 5, 0},
        {"-0", 0, 0},
        {"5s", 0, 2},
        {"1.5", 0, 2},
        {"\t5", 0, 1},
        {"$1Fx", 0, 4},
        {"-2147483649", 0, 12},
        {"0000000000012", 12, 0},
    };
    for (const ConversionCase& test : cases) {
        Conversion result = text_to_number(view_of(test.text));
        EXPECT_EQ(result.m_value, test.value) << '"' << test.text << '"';
        EXPECT_EQ(result.m_error_position, test.error_position) << '"' << test.text << '"';
    }
}

TEST(NumberToText, WritesPlainDecimal)
{
    const std::pair<int32_t, std::string> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
        {255, "255"},
    };
    for (const auto& [value, text] : cases) {
        String result = number_to_text(value);
        EXPECT_EQ(std::string(result.data(), result.length()), text);
    }
}

TEST(NumberToText, PadsToWidthAndCutsToMaximum)
{
    String padded = number_to_text(-42, 6);
    EXPECT_EQ(std::string(padded.data(), padded.length()), "   -42");
    String cut = number_to_text(123456, 0, 3);
    EXPECT_EQ(std::string(cut.data(), cut.length()), "123");
}

}  // namespace
