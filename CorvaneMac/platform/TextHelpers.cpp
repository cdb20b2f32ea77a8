#include "platform/TextHelpers.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>

#include <algorithm>

void appendCodePoint(QString& text, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

bool isDefaultIgnorable(char32_t codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isAlphabetic(char32_t codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_ALPHABETIC);
}

bool hasNumericType(char32_t codePoint)
{
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isControlOrFormat(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

bool isAlphanumeric(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isWhiteSpace(char32_t codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_WHITE_SPACE);
}

bool isHorizontalWhiteSpace(char32_t codePoint)
{
    return codePoint == U'\t' || u_charType(UChar32(codePoint)) == U_SPACE_SEPARATOR;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool canonicallyEqual(QStringView a, QStringView b, bool ignoringCase)
{
    // ASCII text has no other canonical form, and its letters fold one to one.
    if (isAscii(a) && isAscii(b))
        return a.compare(b, ignoringCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = unorm_compare(reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                        reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()),
                                        ignoringCase ? U_COMPARE_IGNORE_CASE : 0, &status);
    return U_SUCCESS(status) && order == 0;
}

namespace {

// Every character either trim removes lies in the Basic Multilingual Plane, so code units do; a
// surrogate never matches.
template <typename Predicate>
QString trimmedBy(QStringView text, Predicate trims)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trims(text[begin].unicode()))
        ++begin;
    while (end > begin && trims(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

QString trimmedWhiteSpace(QStringView text)
{
    return trimmedBy(text, isHorizontalWhiteSpace);
}

QString trimmedWhiteSpaceAndNewlines(QStringView text)
{
    return trimmedBy(text, isWhiteSpace);
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = trimmedWhiteSpaceAndNewlines(*text);
    return trimmed.isEmpty() ? std::nullopt : std::optional(std::move(trimmed));
}

QString capitalizedWords(QStringView text)
{
    QString capitalized;
    capitalized.reserve(text.size());
    bool wordStart = true;
    for (const char32_t codePoint : CodePoints(text)) {
        appendCodePoint(capitalized, wordStart ? u_totitle(UChar32(codePoint)) : u_tolower(UChar32(codePoint)));
        wordStart = isWhiteSpace(codePoint) || u_ispunct(UChar32(codePoint));
    }
    return capitalized;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    // The finder analyses all it is given before the first step, so a long text is given in a
    // window a little past the wanted characters, widened until they fit: a boundary before the
    // window's end (the window never splits a surrogate pair) is a boundary of the whole text.
    for (qsizetype window = count * 2 + 8;; window *= 2) {
        if (window < text.size() && text[window - 1].isHighSurrogate())
            ++window;
        const bool whole = window >= text.size();
        const QStringView part = whole ? QStringView(text) : QStringView(text).first(window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), part.size());
        qsizetype end = 0;
        qsizetype taken = 0;
        for (; taken < count; ++taken) {
            const qsizetype next = finder.toNextBoundary();
            if (next == -1)
                break;
            end = next;
        }
        if (taken == count && (whole || end < part.size()))
            return text.first(end);
        if (whole)
            return text;
    }
}

QString graphemeSuffix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous == -1)
            return text;
        start = previous;
    }
    return text.sliced(start);
}

bool codePointLess(QStringView a, QStringView b)
{
    const auto [first, second] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (second == b.end())
        return false;
    if (first == a.end())
        return true;
    // Surrogates stand for code points above every other code unit.
    const auto rank = [](QChar unit) {
        const char16_t value = unit.unicode();
        return value >= 0xD800 ? char32_t(value >= 0xE000 ? value - 0x800 : value + 0x2000) : char32_t(value);
    };
    return rank(*first) < rank(*second);
}
