#pragma once

#include <QString>

// Copying texts from the thread's rows onto the clipboard, as plain text.

// A link as received, less what could act when it is pasted: control and format characters and
// line or paragraph breaks are dropped, so that a pasted link can never end a terminal's line and
// run what follows it.
QString copyableLink(const QString& url);

// Replaces the clipboard's content with the text.
void copyPlainText(const QString& text);
