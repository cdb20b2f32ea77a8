#include "hub/DisplayText.h"

#include "platform/TextHelpers.h"

#include <QStringList>

#include <bitset>

using namespace Qt::StringLiterals;

namespace {

enum class Treatment { keep, space, drop, replace };

bool isInvisibleByTables(char32_t codePoint)
{
    return isControlOrFormat(codePoint) || isDefaultIgnorable(codePoint);
}

// Nearly all text lies in the Basic Multilingual Plane, whose answers are looked up from ICU once.
bool isInvisible(char32_t codePoint)
{
    using Plane = std::bitset<0x10000>;
    static const Plane basicPlane = [] {
        Plane invisible;
        for (char32_t each = 0; each < invisible.size(); ++each)
            invisible[each] = isInvisibleByTables(each);
        return invisible;
    }();
    return codePoint < basicPlane.size() ? basicPlane[codePoint] : isInvisibleByTables(codePoint);
}

Treatment treatmentOf(char32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F)
        return Treatment::keep;  // printable ASCII, most of any text: no table look-up
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029)
        return Treatment::space;
    if (isInvisible(codePoint))
        return Treatment::drop;
    return Treatment::keep;
}

} // namespace

QString sanitizedDisplayText(const QString& text)
{
    const QStringView source(text);
    QString result;
    bool changed = false;
    qsizetype unchangedFrom = 0;
    const CodePoints codePoints(source);
    for (auto it = codePoints.begin(); it != codePoints.end(); ++it) {
        const Treatment treatment = it.isLoneSurrogate() ? Treatment::replace : treatmentOf(*it);
        if (treatment == Treatment::keep)
            continue;
        if (!changed) {
            result.reserve(text.size());
            changed = true;
        }
        result.append(source.sliced(unchangedFrom, it.offset() - unchangedFrom));
        if (treatment == Treatment::space)
            result.append(u' ');
        else if (treatment == Treatment::replace)
            result.append(QChar(char16_t(ReplacementCharacter)));
        unchangedFrom = it.offset() + it.width();
    }
    if (!changed)
        return text;  // shares the caller's data
    result.append(source.sliced(unchangedFrom));
    return result;
}

QString sanitizedDisplayLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = sanitizedDisplayText(line);
    return lines.join(u'\n');
}

bool isCleanDisplayText(const QString& text)
{
    return !trimmedWhiteSpaceAndNewlines(text).isEmpty() && sanitizedDisplayText(text) == text;
}

bool isCleanBoundedDisplayText(const QString& text)
{
    constexpr qsizetype maximumBytes = 4096;
    return !text.isEmpty() && text.toUtf8().size() <= maximumBytes && isCleanDisplayText(text);
}

bool looksLikeShellCommand(const QString& text)
{
    if (text.contains(u"&&"_s) || text.contains(u"$("_s))
        return true;
    return std::any_of(text.cbegin(), text.cend(), [](QChar unit) {
        return unit == u';' || unit == u'|' || unit == u'`' || unit == u'<' || unit == u'>';
    });
}
