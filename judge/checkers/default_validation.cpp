// The default output validator's comparison, token by token, and its flags.
#include "judge/checkers/default_validation.h"

#include "judge/checkers/comparisons.h"

#include <cmath>
#include <cstdio>

namespace checkers {
namespace {

    bool is_blank(char byte)
    {
        return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\v' || byte == '\f';
    }

    // The run of blanks (BLANKS true) or of other bytes from POSITION on; POSITION moves past it.
    std::string_view run_of(std::string_view text, std::size_t& position, bool blanks)
    {
        std::size_t start = position;
        while (position < text.size() && is_blank(text[position]) == blanks)
            ++position;
        return text.substr(start, position - start);
    }

    char lower(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

    bool same_token(std::string_view found, std::string_view expected, bool case_sensitive)
    {
        if (found.size() != expected.size())
            return false;
        for (std::size_t index = 0; index < found.size(); ++index) {
            if (found[index] != expected[index] && (case_sensitive || lower(found[index]) != lower(expected[index])))
                return false;
        }
        return true;
    }

    std::string number_text(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", value);
        return text;
    }

    // Why FOUND does not stand for EXPECTED, or empty when it does.
    std::string token_difference(std::string_view found, std::string_view expected, const ValidatorFlags& flags)
    {
        double expected_value = 0;
        if (flags.floats() && parse_decimal(expected, expected_value)) {
            double found_value = 0;
            if (!parse_decimal(found, found_value))
                return "a number " + quoted(expected) + " found " + quoted(found);
            double difference = std::fabs(found_value - expected_value);
            bool absolute = flags.absolute_tolerance >= 0 && difference <= flags.absolute_tolerance;
            bool relative
                = flags.relative_tolerance >= 0 && difference <= flags.relative_tolerance * std::fabs(expected_value);
            if (absolute || relative)
                return "";
            return quoted(expected) + " found " + quoted(found) + " (differs by " + number_text(difference) + ")";
        }
        if (same_token(found, expected, flags.case_sensitive))
            return "";
        return quoted(expected) + " found " + quoted(found);
    }

    bool tolerance(const char* text, double& into, std::string& why)
    {
        if (into >= 0) {
            why = "a tolerance is given twice";
            return false;
        }
        double value = 0;
        if (text == nullptr || !parse_epsilon(text, value)) {
            why = "a tolerance is no number of 0 or more: " + quoted(text == nullptr ? "" : text);
            return false;
        }
        into = value;
        return true;
    }

}  // namespace

bool parse_validator_flags(const char* const* words, int count, ValidatorFlags& flags, std::string& why)
{
    for (int index = 0; index < count; ++index) {
        std::string_view word = words[index];
        const char* value = index + 1 < count ? words[index + 1] : nullptr;
        if (word == "case_sensitive") {
            flags.case_sensitive = true;
        } else if (word == "space_change_sensitive") {
            flags.space_change_sensitive = true;
        } else if (word == "float_relative_tolerance") {
            if (!tolerance(value, flags.relative_tolerance, why))
                return false;
            ++index;
        } else if (word == "float_absolute_tolerance") {
            if (!tolerance(value, flags.absolute_tolerance, why))
                return false;
            ++index;
        } else if (word == "float_tolerance") {
            if (!tolerance(value, flags.relative_tolerance, why))
                return false;
            flags.absolute_tolerance = flags.relative_tolerance;
            ++index;
        } else {
            why = "no such flag: " + quoted(word);
            return false;
        }
    }
    return true;
}

Verdict compare_as_default_validator(std::string_view output, std::string_view answer, const ValidatorFlags& flags)
{
    std::size_t found_at = 0;
    std::size_t expected_at = 0;
    std::size_t count = 0;
    for (;;) {
        std::string_view found_blanks = run_of(output, found_at, true);
        std::string_view expected_blanks = run_of(answer, expected_at, true);
        if (flags.space_change_sensitive && found_blanks != expected_blanks) {
            return {Outcome::WrongAnswer,
                "wrong answer blanks after token " + std::to_string(count) + ": expected " + quoted(expected_blanks)
                    + " found " + quoted(found_blanks)};
        }
        std::string_view found = run_of(output, found_at, false);
        std::string_view expected = run_of(answer, expected_at, false);
        if (found.empty() && expected.empty())
            break;
        ++count;
        std::string where = "wrong answer token " + std::to_string(count) + ": expected ";
        if (found.empty() || expected.empty()) {
            return {Outcome::WrongAnswer,
                where + (expected.empty() ? "<end>" : quoted(expected)) + " found "
                    + (found.empty() ? "<end>" : quoted(found))};
        }
        std::string difference = token_difference(found, expected, flags);
        if (!difference.empty())
            return {Outcome::WrongAnswer, where + difference};
    }
    return {Outcome::Accepted, "ok " + counted(count, "token")};
}

}  // namespace checkers
