#include "content/MarkdownCharacters.h"

#include "platform/TextHelpers.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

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

constexpr quint64 LaneOnes = 0x0001000100010001u;
constexpr quint64 LaneSigns = 0x8000800080008000u;
constexpr quint64 LaneHighBytes = 0xFF00FF00FF00FF00u;
constexpr quint64 LaneCrs = 0x000D000D000D000Du;

// Whether one of four code units is a CR: a lane of four ^ CRs is zero there.
bool hasCr(quint64 four)
{
    const quint64 other = four ^ LaneCrs;
    return (other - LaneOnes) & ~other & LaneSigns;
}

// Whether every code unit is below U+0100 and none is a CR, four at a time: most texts are.
bool isLatin1WithoutCr(QStringView text)
{
    const char16_t* units = text.utf16();
    quint64 seen = 0;
    bool cr = false;
    qsizetype at = 0;
    for (; at + 4 <= text.size(); at += 4) {
        quint64 four;
        std::memcpy(&four, units + at, sizeof four);
        seen |= four;
        cr |= hasCr(four);
    }
    for (; at < text.size(); ++at) {
        seen |= units[at];
        cr |= units[at] == u'\r';
    }
    return (seen & LaneHighBytes) == 0 && !cr;
}

// The end of the run of simple code units from `at` that holds no CR LF pair.
qsizetype simpleRunEnd(QStringView text, qsizetype at)
{
    const char16_t* units = text.utf16();
    for (; at + 4 <= text.size(); at += 4) {
        quint64 four;
        std::memcpy(&four, units + at, sizeof four);
        if ((four & LaneHighBytes) != 0 || hasCr(four))
            break;
    }
    while (at < text.size() && isSimple(text[at].unicode()) && !isCrLf(text, at))
        ++at;
    return at;
}

// Whether every code unit of the stretch is a cluster of its own: it holds no CR LF pair and no
// surrogate, and its units that are not simple have no rule that joins them to a neighbour (most
// dashes, arrows and emoji).
bool singleUnitClusters(QStringView stretch)
{
    for (qsizetype at = 0; at < stretch.size(); ++at) {
        const char16_t unit = stretch[at].unicode();
        if (isCrLf(stretch, at))
            return false;
        if (isSimple(unit))
            continue;
        if (QChar::isSurrogate(unit) || u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER)
            return false;
    }
    return true;
}

}  // namespace

MarkdownCharacters::MarkdownCharacters(QStringView text) : m_text(text)
{
    segment();
}

void MarkdownCharacters::segment()
{
    const qsizetype length = m_text.size();
    if (isLatin1WithoutCr(m_text)) {
        m_count = length;
        return;
    }
    for (qsizetype at = 0; at < length;) {
        // A run of simple units is a run of clusters, but for its last, which a unit after it that
        // is not simple may join.
        const qsizetype to = simpleRunEnd(m_text, at);
        if (to == length) {
            addClusters(at, to);
            break;
        }
        if (isCrLf(m_text, to)) {
            addClusters(at, to + 1);
            at = to + 2;
            continue;
        }
        const qsizetype from = to > at ? to - 1 : to;
        addClusters(at, from);
        qsizetype end = to + 1;
        while (end < length && !certainBoundaryBefore(m_text, end))
            ++end;
        appendClusters(from, end);
        at = end;
    }
    if (m_offsets.empty() && m_count == length)
        return;
    keepOffsets();
    m_offsets.push_back(length);
}

// While every cluster so far is one code unit, clusters are only counted: a text whose other
// characters (dashes, most emoji) are single code units needs no offsets.
void MarkdownCharacters::addCluster(qsizetype at)
{
    if (!m_offsets.empty() || at != m_count) {
        keepOffsets();
        m_offsets.push_back(at);
    }
    ++m_count;
}

// One cluster at each code unit of [from, to).
void MarkdownCharacters::addClusters(qsizetype from, qsizetype to)
{
    if (m_offsets.empty() && from == m_count) {
        m_count += to - from;
        return;
    }
    for (qsizetype at = from; at < to; ++at)
        addCluster(at);
}

void MarkdownCharacters::keepOffsets()
{
    if (!m_offsets.empty())
        return;
    m_offsets.reserve(size_t(m_text.size()) + 1);
    for (qsizetype i = 0; i < m_count; ++i)
        m_offsets.push_back(i);
}

// The stretch starts and ends at certain boundaries, so the rules see all the context they need.
void MarkdownCharacters::appendClusters(qsizetype from, qsizetype to)
{
    const QStringView stretch = m_text.sliced(from, to - from);
    if (singleUnitClusters(stretch)) {
        addClusters(from, to);
        return;
    }
    std::array<unsigned char, 256> buffer;
    const bool fits = stretch.size() + 1 <= qsizetype(buffer.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stretch.data(), stretch.size(),
                               fits ? buffer.data() : nullptr, fits ? qsizetype(buffer.size()) : 0);
    for (qsizetype position = 0; position < stretch.size() && position != -1; position = finder.toNextBoundary()) {
        // Qt's rules sometimes split a surrogate pair (after a Devanagari letter, say); a code
        // point is never cut.
        if (position > 0 && stretch[position - 1].isHighSurrogate() && stretch[position].isLowSurrogate())
            continue;
        addCluster(from + position);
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

bool MarkdownCharacters::isOtherWhiteSpace(qsizetype i) const
{
    const char32_t scalar = firstScalar(i);
    if (scalar < 0x80)
        return scalar == U' ' || (scalar >= U'\t' && scalar <= U'\r');
    return ::isWhiteSpace(scalar);
}

bool MarkdownCharacters::isOtherBlank(qsizetype i) const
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
