#pragma once

#include <QString>

// Text from the hub is cleaned before it is shown, stored or reused, so that no control, format or
// invisible character reaches the user: line breaks and tabs become spaces, control (Cc), format
// (Cf) and default-ignorable characters go, and everything else stays as it is (no trimming, no
// normalisation). A lone surrogate becomes U+FFFD.
QString sanitizedDisplayText(const QString& text);

// The same, line by line: line feeds stay, so the number of lines is kept.
QString sanitizedDisplayLines(const QString& text);

// Text an agent's terminal may have written: its terminal escape sequences (ESC "[" parameters,
// intermediates and a final byte, as colours are written) removed, then cleaned as above.
QString sanitizedTerminalText(const QString& text);

// Text the user must review exactly, such as a command to allow: cleaned line by line, except that
// each character the cleaning would drop is shown as its escape ("\u{202E}"), so that nothing in it
// can hide or reorder what is shown.
QString revealedDisplayLines(const QString& text);

// Not blank and already clean; leading and trailing spaces are allowed.
bool isCleanDisplayText(const QString& text);

// Not empty, at most 4,096 bytes of UTF-8, and clean.
bool isCleanBoundedDisplayText(const QString& text);

// Whether the text holds "&&", "$(" or one of ; | ` < >, as shell command lines do.
bool looksLikeShellCommand(const QString& text);
