#pragma once

#include <QString>

#include <optional>

// The longest hub text shown as a name, status or title, in user-perceived characters.
inline constexpr qsizetype DisplayTextLimit = 256;

// A hub text made safe to show (sanitizedDisplayText), then cut to DisplayTextLimit characters.
QString cleanedAndCut(const QString& text);
std::optional<QString> cleanedAndCut(const std::optional<QString>& text);

// sanitizedDisplayText of a text that may be absent.
std::optional<QString> cleaned(const std::optional<QString>& text);
