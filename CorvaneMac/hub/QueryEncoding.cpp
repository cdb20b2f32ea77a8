#include "hub/QueryEncoding.h"

#include "hub/HubError.h"
#include "platform/TextHelpers.h"

namespace {

bool isUnreserved(char32_t c)
{
    return c == U'-' || c == U'.' || c == U'_' || c == U'~' || isAlphanumeric(c);
}

void appendEscaped(QString& out, QStringView character)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    for (const char byte : character.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        out += u'%';
        out += QChar(hex[b >> 4]);
        out += QChar(hex[b & 0xF]);
    }
}

} // namespace

std::optional<QString> percentEncodedQueryValue(QStringView text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        qsizetype width = 1;
        char32_t codePoint = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text[i + 1]);
            width = 2;
        } else if (unit.isSurrogate()) {
            return std::nullopt;
        }
        const QStringView character = text.mid(i, width);
        if (isUnreserved(codePoint))
            out += character;
        else
            appendEscaped(out, character);
        i += width - 1;
    }
    return out;
}

QString requiredQueryValue(QStringView text)
{
    std::optional<QString> encoded = percentEncodedQueryValue(text);
    if (!encoded)
        throw HubError::badResponse();
    return std::move(*encoded);
}
