#pragma once

#include <QString>

// One code point made visible for review: a control, format or default-ignorable code point
// becomes "\u{XXXX}" (upper-case hex, at least four digits); a line feed and everything else stay.
QString escapedInvisibleScalar(char32_t codePoint);
