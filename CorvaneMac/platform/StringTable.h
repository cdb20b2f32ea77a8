#pragma once

#include <QString>

// The application's texts are looked up per feature table ("MacPolish", "MacStrip", ...), with the
// English text as the default. Tables without a translation give the English text back.
inline constexpr const char* DefaultStringTable = "Corvane";

QString localized(const char* english, const char* table = DefaultStringTable);
