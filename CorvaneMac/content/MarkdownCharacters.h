#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A stretch of characters [begin, end), by character index.
struct CharacterSpan {
    qsizetype begin = 0;
    qsizetype end = 0;

    qsizetype size() const { return end - begin; }
    bool isEmpty() const { return end <= begin; }

    friend bool operator==(const CharacterSpan&, const CharacterSpan&) = default;
};

// A text as the markdown dialect reads it: an array of user-perceived characters (extended
// grapheme clusters), each with the properties of its first scalar. The text must outlive it.
//
// Segmentation costs one pass: where two neighbouring code units both lie below U+0300 (and are no
// CR LF pair) a cluster boundary always falls between them, so only the stretches around other
// code units go through the grapheme rules, and only when one of those may join a neighbour. A
// text whose clusters are all single code units keeps no offsets, and is read as fast as ASCII.
class MarkdownCharacters
{
public:
    explicit MarkdownCharacters(QStringView text);

    qsizetype size() const { return m_count; }
    CharacterSpan all() const { return {0, m_count}; }

    // Whether character i is exactly the one code unit c (a delimiter, a space, a line break).
    bool is(qsizetype i, char16_t c) const
    {
        if (m_offsets.empty())
            return m_text[i] == c;
        const qsizetype offset = m_offsets[size_t(i)];
        return m_offsets[size_t(i) + 1] - offset == 1 && m_text[offset] == c;
    }

    // The code unit of character i when it is exactly one code unit, else 0.
    char16_t unitOf(qsizetype i) const
    {
        if (m_offsets.empty())
            return m_text[i].unicode();
        const qsizetype offset = m_offsets[size_t(i)];
        return m_offsets[size_t(i) + 1] - offset == 1 ? m_text[offset].unicode() : char16_t(0);
    }

    char32_t firstScalar(qsizetype i) const;
    // White_Space, line breaks included
    bool isWhiteSpace(qsizetype i) const
    {
        const char16_t unit = asciiUnitOf(i);
        return unit ? unit == u' ' || (unit >= u'\t' && unit <= u'\r') : isOtherWhiteSpace(i);
    }
    // A space separator or the tab
    bool isBlank(qsizetype i) const
    {
        const char16_t unit = asciiUnitOf(i);
        return unit ? unit == u' ' || unit == u'\t' : isOtherBlank(i);
    }
    bool isLetterOrNumber(qsizetype i) const;
    bool isNumber(qsizetype i) const;      // any numeric type: ‹½› and ‹٣› are numbers
    bool isAsciiDigit(qsizetype i) const;

    // The code-unit offset where character i starts; offset(size()) is the text's length.
    qsizetype offset(qsizetype i) const { return m_offsets.empty() ? i : m_offsets[size_t(i)]; }
    QStringView view(CharacterSpan span) const
    {
        return m_text.sliced(offset(span.begin), offset(span.end) - offset(span.begin));
    }
    QString text(CharacterSpan span) const { return view(span).toString(); }

    // The span without its leading and trailing blank characters.
    CharacterSpan blankTrimmed(CharacterSpan span) const;
    // The first character in [from, end) that is exactly c, or end.
    qsizetype find(char16_t c, qsizetype from, qsizetype end) const
    {
        if (m_offsets.empty()) {
            const qsizetype found = from < end ? m_text.first(end).indexOf(QChar(c), from) : -1;
            return found < 0 ? end : found;
        }
        while (from < end && !is(from, c))
            ++from;
        return from;
    }
    // How many characters from `from` on are exactly c, stopping at end.
    qsizetype runLength(char16_t c, qsizetype from, qsizetype end) const
    {
        qsizetype to = from;
        while (to < end && is(to, c))
            ++to;
        return to - from;
    }

private:
    // The code unit of character i when it is one ASCII code unit other than NUL, else 0.
    char16_t asciiUnitOf(qsizetype i) const
    {
        const char16_t unit = unitOf(i);
        return unit < 0x80 ? unit : char16_t(0);
    }
    bool isOtherWhiteSpace(qsizetype i) const;
    bool isOtherBlank(qsizetype i) const;
    void segment();
    void appendClusters(qsizetype from, qsizetype to);
    void addCluster(qsizetype at);
    void addClusters(qsizetype from, qsizetype to);
    void keepOffsets();

    QStringView m_text;
    // Start offsets of the clusters plus the text's length; empty when every cluster is one code unit.
    std::vector<qsizetype> m_offsets;
    qsizetype m_count = 0;
};
