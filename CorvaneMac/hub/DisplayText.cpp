#include "hub/DisplayText.h"

#include "hub/EscapedInvisibleScalar.h"
#include "platform/TextHelpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <bitset>

using namespace Qt::StringLiterals;

namespace {

enum class Treatment { keep, space, drop, replace };

Treatment treatmentOf(char32_t codePoint)
{
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029)
        return Treatment::space;
    if (isControlOrFormat(codePoint) || isDefaultIgnorable(codePoint))
        return Treatment::drop;
    return Treatment::keep;
}

using Plane = std::bitset<0x10000>;

// One bit per code point of a plane: whether the cleaning changes it.
Plane changedIn(char32_t planeStart)
{
    Plane changed;
    for (char32_t each = 0; each < changed.size(); ++each)
        changed[each] = treatmentOf(planeStart + each) != Treatment::keep;
    return changed;
}

// Nearly all text lies in the Basic Multilingual Plane, and emoji in the next one: their answers are
// looked up from ICU once.
const Plane& basicPlane()
{
    static const Plane plane = changedIn(0);
    return plane;
}

bool isChangedBeyondBasicPlane(char32_t codePoint)
{
    static const Plane supplementaryPlane = changedIn(0x10000);
    if (codePoint - 0x10000 < supplementaryPlane.size())
        return supplementaryPlane[codePoint - 0x10000];
    return treatmentOf(codePoint) != Treatment::keep;
}

// Where the first code point that the cleaning changes begins, from `from` on; the text's size when
// none does. Most hub text has nothing to clean, so this walks UTF-16 units without decoding them:
// printable ASCII needs no look-up at all.
qsizetype firstChanged(QStringView text, qsizetype from)
{
    const Plane& basic = basicPlane();
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = from; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x20 && unit < 0x7F)
            continue;
        if (!QChar::isSurrogate(unit)) {
            if (basic[unit])
                return i;
            continue;
        }
        if (!QChar::isHighSurrogate(unit) || i + 1 == size || !QChar::isLowSurrogate(units[i + 1]))
            return i;  // a lone surrogate
        if (isChangedBeyondBasicPlane(QChar::surrogateToUcs4(unit, units[i + 1])))
            return i;
        ++i;
    }
    return size;
}

} // namespace

QString sanitizedDisplayText(const QString& text)
{
    const QStringView source(text);
    qsizetype changed = firstChanged(source, 0);
    if (changed == source.size())
        return text;  // shares the caller's data
    QString result;
    result.reserve(text.size());
    qsizetype unchangedFrom = 0;
    while (changed < source.size()) {
        result.append(source.sliced(unchangedFrom, changed - unchangedFrom));
        const CodePoints::iterator it(source, changed);
        const Treatment treatment = it.isLoneSurrogate() ? Treatment::replace : treatmentOf(*it);
        if (treatment == Treatment::space)
            result.append(u' ');
        else if (treatment == Treatment::replace)
            result.append(QChar(char16_t(ReplacementCharacter)));
        unchangedFrom = changed + it.width();
        changed = firstChanged(source, unchangedFrom);
    }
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

QString sanitizedTerminalText(const QString& text)
{
    static const QRegularExpression terminalSequence(u"\x1B\\[[0-?]*[ -/]*[@-~]"_s);
    return sanitizedDisplayText(QString(text).remove(terminalSequence));
}

QString revealedDisplayLines(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    const CodePoints points(text);
    for (auto it = points.begin(); it != points.end(); ++it) {
        if (it.isLoneSurrogate()) {
            shown.append(QChar(char16_t(ReplacementCharacter)));
            continue;
        }
        const char32_t codePoint = *it;
        switch (codePoint == U'\n' ? Treatment::keep : treatmentOf(codePoint)) {
        case Treatment::keep:
            appendCodePoint(shown, codePoint);
            break;
        case Treatment::space:
            shown.append(u' ');
            break;
        case Treatment::drop:
        case Treatment::replace:
            shown.append(escapedInvisibleScalar(codePoint));
            break;
        }
    }
    return shown;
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
