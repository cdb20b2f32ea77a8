#pragma once

#include <cstdint>
#include <string>

// The shortest text that reads back as the same double, always with a fraction or an exponent:
// 0.8, -2.0, 1e-05, 1e+16.
std::string shortestText(double value);
// A number as a plain JSON reader would show it: 48000, 0.5, 1e+300.
std::string plainNumber(double value);
// The value truncated toward zero, saturated to the 64-bit range (NaN gives 0).
std::int64_t wholeNumber(double value);
// printf-style formatting of one double, in the C locale's form.
std::string formatted(const char* format, double value);
// The text in double quotes with quotes, backslashes and control characters escaped, as a debug
// description writes it.
std::string quotedText(const std::string& text);
