/*
 * Builds CLI11 validators that check option text before conversion. Each validator returns an
 * empty string to accept, or a message naming the text and the allowed range. The number checks
 * classify input in a fixed order: malformed first, then above the maximum, then below the
 * minimum.
 */
#include "cli/checked_input.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

namespace retrace::cli {

CLI::Validator wholeNumber(std::uint64_t min, std::uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [rest, err] = std::from_chars(text.data(), end, value);
            // This digits-only test rejects a sign, spaces and empty text before any range check,
            // so "-1" is called not a whole number instead of wrapping to a huge unsigned value.
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || rest != end) return fmt::format("'{}' is not a whole number from {} to {}", text, min, max);
            // Digits too many for 64 bits end here as "more than the most", not as malformed.
            if (err == std::errc::result_out_of_range || value > max) {
                return fmt::format("{} is more than the most, {}", text, max);
            }
            if (value < min) return fmt::format("{} is less than the least, {}", text, min);
            return {};
        },
        fmt::format("whole number {}..{}", min, max));
}

CLI::Validator realNumber(double min, double max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            // Fixed format leaves an exponent unread, so "1e3" stops at "e" and fails the rest !=
            // end test; "inf" and "nan" still parse, and isfinite rejects them.
            const auto [rest, err] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
            if (text.empty() || rest != end || err == std::errc::invalid_argument || !std::isfinite(value)) {
                return fmt::format("'{}' is not a number from {} to {}", text, min, max);
            }
            if (err == std::errc::result_out_of_range || value > max) {
                return fmt::format("{} is more than the most, {}", text, max);
            }
            if (value < min) return fmt::format("{} is less than the least, {}", text, min);
            return {};
        },
        fmt::format("number {}..{}", min, max));
}

CLI::Validator nonEmptyName() {
    // An empty message means the text passes.
    return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "an empty name" : ""; },
                          "non-empty name");
}

}  // namespace retrace::cli
