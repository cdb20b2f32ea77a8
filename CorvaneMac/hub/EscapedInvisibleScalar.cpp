#include "hub/EscapedInvisibleScalar.h"

#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

QString escapedInvisibleScalar(char32_t codePoint)
{
    if (codePoint != U'\n' && (isControlOrFormat(codePoint) || isDefaultIgnorable(codePoint)))
        return u"\\u{"_s + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, u'0') + u'}';
    QString text;
    appendCodePoint(text, codePoint);
    return text;
}
