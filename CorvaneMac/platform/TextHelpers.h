#pragma once

#include <QString>
#include <QStringView>

#include <iterator>
#include <optional>

// Unicode text as the application counts it: "characters" are grapheme clusters, "scalars" are
// code points, and character properties come from ICU's tables.

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// The code points of UTF-16 text, in order. A surrogate pair is one code point; a lone surrogate
// reads as U+FFFD (one code unit wide), as valid Unicode text would have held it.
class CodePoints
{
public:
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = char32_t;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = char32_t;

        iterator() = default;
        iterator(QStringView text, qsizetype offset) : m_text(text), m_offset(offset) { decode(); }

        char32_t operator*() const { return m_codePoint; }
        iterator& operator++()
        {
            m_offset += m_width;
            decode();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return m_offset == other.m_offset; }

        // Where the code point starts and how many UTF-16 code units it takes (1 or 2).
        qsizetype offset() const { return m_offset; }
        qsizetype width() const { return m_width; }
        // Whether the text holds a lone surrogate here, read as U+FFFD.
        bool isLoneSurrogate() const { return m_width == 1 && QChar::isSurrogate(m_text[m_offset].unicode()); }

    private:
        // Kept inline: text cleaning walks every code point of every hub text through here.
        void decode()
        {
            if (m_offset >= m_text.size())
                return;
            const char16_t unit = m_text[m_offset].unicode();
            m_width = 1;
            m_codePoint = unit;
            if (!QChar::isSurrogate(unit))
                return;
            const bool pair = QChar::isHighSurrogate(unit) && m_offset + 1 < m_text.size()
                && QChar::isLowSurrogate(m_text[m_offset + 1].unicode());
            if (pair) {
                m_codePoint = QChar::surrogateToUcs4(unit, m_text[m_offset + 1].unicode());
                m_width = 2;
            } else {
                m_codePoint = ReplacementCharacter;
            }
        }

        QStringView m_text;
        qsizetype m_offset = 0;
        qsizetype m_width = 0;
        char32_t m_codePoint = 0;
    };

    explicit CodePoints(QStringView text) : m_text(text) {}

    iterator begin() const { return {m_text, 0}; }
    iterator end() const { return {m_text, m_text.size()}; }

private:
    QStringView m_text;
};

// Appends one code point as UTF-16.
void appendCodePoint(QString& text, char32_t codePoint);

// Character properties by ICU's tables.
bool isDefaultIgnorable(char32_t codePoint);  // Default_Ignorable_Code_Point
bool isAlphabetic(char32_t codePoint);        // Alphabetic
bool hasNumericType(char32_t codePoint);      // Numeric_Type other than None (digits, ½, ٣)
bool isControlOrFormat(char32_t codePoint);   // general category Cc or Cf
bool isAlphanumeric(char32_t codePoint);      // general categories L*, M* and N*
bool isWhiteSpace(char32_t codePoint);        // White_Space: spaces, tabs and line breaks
bool isHorizontalWhiteSpace(char32_t codePoint);  // space separators (Zs) and the tab only

// "White space": space separators and tabs, never line breaks.
QString trimmedWhiteSpace(QStringView text);
// "White space and newlines": everything with the White_Space property, line breaks included.
QString trimmedWhiteSpaceAndNewlines(QStringView text);
// The text trimmed of white space and newlines; none when it is absent or nothing remains.
std::optional<QString> trimmedNonEmpty(const std::optional<QString>& text);

// Every word's first letter in title case, every other letter in lower case (simple, one-to-one
// case mappings, so the code points stay as many as they were). A word starts at the beginning of
// the text and after white space or punctuation: "en_us-amy joy" gives "En_Us-Amy Joy".
QString capitalizedWords(QStringView text);

// Whether every code unit of the text is ASCII.
bool isAscii(QStringView text);

// Whether the texts are the same, canonically equivalent sequences (a precomposed letter and its
// decomposition) counting as the same; with ignoringCase, also letters that differ only in case
// (full case folding).
bool canonicallyEqual(QStringView a, QStringView b, bool ignoringCase = false);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString& text);
// The first `count` characters of the text, or all of it when it is shorter.
QString graphemePrefix(const QString& text, qsizetype count);
// The last `count` characters of the text, or all of it when it is shorter.
QString graphemeSuffix(const QString& text, qsizetype count);

// Text order by code points (UTF-16 order differs where a surrogate pair meets U+E000...U+FFFF).
bool codePointLess(QStringView a, QStringView b);
