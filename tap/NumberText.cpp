/*
 * Writes doubles and strings as text and cuts doubles down to 64-bit whole numbers.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::string chars(double value, std::chars_format format)
{
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. It
    // adds no terminating zero, hence the pointer pair below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string shortestText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    // Plain digits between 1e-4 and 2^53, an exponent outside, as the reading side expects.
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0))
        return chars(value, std::chars_format::scientific);
    // Whole values keep a decimal point: 3 gives "3.0" and 0.25 stays "0.25", while 0.00005 has
    // already left above as "5e-05".
    std::string text = chars(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string plainNumber(double value)
{
    if (!std::isfinite(value))
        return shortestText(value);
    return chars(value, std::chars_format::general);
}

std::int64_t wholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double top = 9223372036854775808.0;  // 2^63
    // Converting a double outside the target's range is undefined, so both ends are clamped first.
    // 2^63 itself does not fit but -2^63 does, hence >= here and < below.
    if (value >= top)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -top)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

std::string formatted(const char* format, double value)
{
    char buffer[512];
    // The format must take exactly one double; text beyond 511 characters is cut.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string quotedText(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
                result += escaped;
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}
