/*
 * Filters the characters of a link and writes text to the system clipboard.
 */
#include "threaddetail/detail/LinkCopy.h"

#include "platform/TextHelpers.h"

#include <QClipboard>
#include <QGuiApplication>

QString copyableLink(const QString& url)
{
    QString kept;
    kept.reserve(url.size());
    // Walks whole code points, so a format character above U+FFFF is tested as one value.
    for (const char32_t codePoint : url.toUcs4()) {
        if (isControlOrFormat(codePoint) || codePoint == 0x2028 || codePoint == 0x2029)
            continue;
        appendCodePoint(kept, codePoint);
    }
    return kept;
}

void copyPlainText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}
