// The tokens and float checkers' comparison: token by token, numbers within an epsilon.
#include "judge/checkers/comparisons.h"
#include "judge/checkers/token_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace checkers {
namespace {

    bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

    std::string number_text(double value)
    {
        // The longest result, such as "-1.234567891e-308", takes 17 characters and the NUL.
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", value);
        return text;
    }

    // NUMBERS: whether the answer's numbers are compared within EPSILON (else token for token).
    Verdict compare(std::string_view output, std::string_view answer, bool numbers, double epsilon)
    {
        TokenReader found_tokens(output);
        TokenReader expected_tokens(answer);
        std::size_t count = 0;
        for (;;) {
            std::string_view found;
            std::string_view expected;
            // Both readers advance before either result is tested, which keeps the tokens paired
            // by position.
            bool has_found = found_tokens.next(found);
            bool has_expected = expected_tokens.next(expected);
            // Both texts ending together is the way to acceptance; two texts without tokens give
            // "ok 0 tokens".
            if (!has_found && !has_expected)
                break;
            ++count;
            std::string where = "wrong answer token " + std::to_string(count) + ": expected ";
            if (!has_found || !has_expected) {
                return {Outcome::WrongAnswer,
                    where + (has_expected ? quoted(expected) : "<end>") + " found "
                        + (has_found ? quoted(found) : "<end>")};
            }
            double expected_value = 0;
            double found_value = 0;
            // The answer's token decides how the pair is compared: if it is not a number, the
            // output's token must match it byte for byte, even in the float checker.
            if (numbers && parse_decimal(expected, expected_value)) {
                if (!parse_decimal(found, found_value))
                    return {Outcome::WrongAnswer, where + "a number " + quoted(expected) + " found " + quoted(found)};
                double difference = std::fabs(found_value - expected_value);
                // A pair fails only when it exceeds both limits, so the wider one counts. With
                // epsilon 0.01, 201.5 against 200 differs by 1.5, above 0.01 but within the
                // relative limit of 2, and passes. For an expected 0 the relative limit is 0 and
                // the absolute one decides.
                if (difference > epsilon && difference > epsilon * std::fabs(expected_value)) {
                    return {Outcome::WrongAnswer,
                        where + quoted(expected) + " found " + quoted(found) + " (differs by " + number_text(difference)
                            + ", more than " + number_text(epsilon) + ")"};
                }
            } else if (found != expected) {
                return {Outcome::WrongAnswer, where + quoted(expected) + " found " + quoted(found)};
            }
        }
        return {Outcome::Accepted, "ok " + counted(count, "token")};
    }

}  // namespace

// A decimal number as people write one: an optional sign, digits with an optional point (at
// least one digit), an optional exponent. No hexadecimal, no inf or nan.
bool parse_decimal(std::string_view text, double& value)
{
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        ++position;
    std::size_t digits = 0;
    while (position < text.size() && is_digit(text[position]))
        ++position, ++digits;
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && is_digit(text[position]))
            ++position, ++digits;
    }
    if (digits == 0)
        return false;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-'))
            ++position;
        std::size_t exponent_digits = 0;
        while (position < text.size() && is_digit(text[position]))
            ++position, ++exponent_digits;
        if (exponent_digits == 0)
            return false;
    }
    if (position != text.size())
        return false;
    std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(value);
}

Verdict compare_tokens(std::string_view output, std::string_view answer) { return compare(output, answer, false, 0); }

Verdict compare_floats(std::string_view output, std::string_view answer, double epsilon)
{
    return compare(output, answer, true, epsilon);
}

bool parse_epsilon(std::string_view text, double& epsilon)
{
    // parse_decimal runs first and refuses an empty text, so front() has a character to read. The
    // sign is tested separately because "-0" gives a negative zero, which passes epsilon >= 0.
    return parse_decimal(text, epsilon) && epsilon >= 0 && text.front() != '-';
}

}  // namespace checkers
