#include "content/MarkdownCharacters.h"

#include "platform/TextHelpers.h"

#include <QTextBoundaryFinder>

#include <array>
#include <cstring>

namespace {

// Below U+0300 nothing extends, prepends or joins a cluster: two such code units always have a
// boundary between them, unless they are CR and LF.
bool isSimple(char16_t unit)
{
    return unit < 0x300;
}

bool isCrLf(QStringView text, qsizetype at)
{
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n';
}

// Whether a cluster boundary certainly falls between the code units at - 1 and at.
bool certainBoundaryBefore(QStringView text, qsizetype at)
{
    return isSimple(text[at - 1].unicode()) && isSimple(text[at].unicode()) && !isCrLf(text, at - 1);
}

// Whether every code unit is below U+0100, four at a time: most texts are.
bool isLatin1(QStringView text)
{
    const char16_t* units = text.utf16();
    quint64 seen = 0;
    qsizetype at = 0;
    for (; at + 4 <= text.size(); at += 4) {
        quint64 four;
        std::memcpy(&four, units + at, sizeof four);
        seen |= four;
    }
    for (; at < text.size(); ++at)
        seen |= units[at];
    return (seen & 0xFF00FF00FF00FF00u) == 0;
}

}  // namespace

MarkdownCharacters::MarkdownCharacters(QStringView text) : m_text(text)
{
    segment();
}

void MarkdownCharacters::segment()
{
    const qsizetype length = m_text.size();
    if (isLatin1(m_text) && !m_text.contains(u'\r')) {
        m_count = length;
        return;
    }
    qsizetype identical = 0;  // code units that are known to be whole clusters
    while (identical < length && isSimple(m_text[identical].unicode()) && !isCrLf(m_text, identical))
        ++identical;
    if (identical == length) {
        m_count = length;
        return;
    }
    // The last simple unit may take the next one into its cluster.
    const qsizetype start = identical > 0 ? identical - 1 : 0;
    m_offsets.reserve(size_t(length) + 1);
    for (qsizetype i = 0; i < start; ++i)
        m_offsets.push_back(i);
    for (qsizetype at = start; at < length;) {
        const char16_t unit = m_text[at].unicode();
        if (isCrLf(m_text, at)) {
            m_offsets.push_back(at);
            at += 2;
        } else if (isSimple(unit) && (at + 1 == length || isSimple(m_text[at + 1].unicode()))) {
            m_offsets.push_back(at);
            ++at;
        } else {
            qsizetype to = at + 1;
            while (to < length && !certainBoundaryBefore(m_text, to))
                ++to;
            appendClusters(at, to);
            at = to;
        }
    }
    m_offsets.push_back(length);
    m_count = qsizetype(m_offsets.size()) - 1;
}

// The stretch starts and ends at certain boundaries, so the rules see all the context they need.
void MarkdownCharacters::appendClusters(qsizetype from, qsizetype to)
{
    std::array<unsigned char, 256> buffer;
    const QStringView stretch = m_text.sliced(from, to - from);
    const bool fits = stretch.size() + 1 <= qsizetype(buffer.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch.data(), stretch.size(),
                               fits ? buffer.data() : nullptr, fits ? qsizetype(buffer.size()) : 0);
    for (qsizetype position = 0; position < stretch.size() && position != -1; position = finder.toNextBoundary()) {
        // Qt's rules sometimes split a surrogate pair (after a Devanagari letter, say); a code
        // point is never cut.
        if (position > 0 && stretch[position - 1].isHighSurrogate() && stretch[position].isLowSurrogate())
            continue;
        m_offsets.push_back(from + position);
    }
}

char32_t MarkdownCharacters::firstScalar(qsizetype i) const
{
    const qsizetype at = offset(i);
    const char16_t unit = m_text[at].unicode();
    if (!QChar::isSurrogate(unit))
        return unit;
    if (QChar::isHighSurrogate(unit) && at + 1 < offset(i + 1) && QChar::isLowSurrogate(m_text[at + 1].unicode()))
        return QChar::surrogateToUcs4(unit, m_text[at + 1].unicode());
    return ReplacementCharacter;
}

bool MarkdownCharacters::isWhiteSpace(qsizetype i) const
{
    const char32_t scalar = firstScalar(i);
    if (scalar < 0x80)
        return scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r');
    return ::isWhiteSpace(scalar);
}

bool MarkdownCharacters::isBlank(qsizetype i) const
{
    const char32_t scalar = firstScalar(i);
    if (scalar < 0x80)
        return scalar == U' ' || scalar == U'\t';
    return isHorizontalWhiteSpace(scalar);
}

bool MarkdownCharacters::isLetterOrNumber(qsizetype i) const
{
    const char32_t scalar = firstScalar(i);
    if (scalar < 0x80)
        return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z')
            || (scalar >= U'0' && scalar <= U'9');
    return isAlphabetic(scalar) || hasNumericType(scalar);
}

bool MarkdownCharacters::isNumber(qsizetype i) const
{
    const char32_t scalar = firstScalar(i);
    if (scalar < 0x80)
        return scalar >= U'0' && scalar <= U'9';
    return hasNumericType(scalar);
}

bool MarkdownCharacters::isAsciiDigit(qsizetype i) const
{
    if (!m_offsets.empty() && offset(i + 1) - offset(i) != 1)
        return false;
    const char16_t unit = m_text[offset(i)].unicode();
    return unit >= u'0' && unit <= u'9';
}

CharacterSpan MarkdownCharacters::blankTrimmed(CharacterSpan span) const
{
    while (span.begin < span.end && isBlank(span.begin))
        ++span.begin;
    while (span.end > span.begin && isBlank(span.end - 1))
        --span.end;
    return span;
}
