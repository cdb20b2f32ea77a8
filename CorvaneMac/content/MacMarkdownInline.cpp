/*
 * Turns one text into a list of styled runs in a single forward scan, and builds the cache key
 * under which such a result can be looked up. Each step looks at the character at m_at and either
 * leaves it as ordinary text or finds a closing delimiter and emits a run. Pending ordinary text
 * is flushed before a run is added, which keeps the runs in source order. Bold content is scanned
 * again by a nested styler; code, links, italics and struck text are taken as they stand.
 */
#include "content/MacMarkdownInline.h"

#include "content/MarkdownInlineText.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <utility>

namespace MacMarkdownParser {

namespace {

constexpr double MinimumCodeSize = 10.5;
constexpr double CodeSizeReduction = 1.1;
constexpr double StruckOpacity = 0.75;

// Delimiters already known to have no closer: double ones and single ones until the next line
// break. A failed search from an earlier opener would fail from a later one too, so the memo only
// spares work.
class DelimiterMemo
{
public:
    bool contains(char16_t c) const { return m_bits & bit(c); }
    void insert(char16_t c) { m_bits |= bit(c); }
    void clear() { m_bits = 0; }

private:
    // Any character other than the two emphasis marks shares the last bit; the callers use it for
    // the tilde alone.
    static unsigned bit(char16_t c) { return c == u'*' ? 1u : c == u'_' ? 2u : 4u; }
    unsigned m_bits = 0;
};

// Text before m_literalFrom is already in m_buffer or m_result, and text from there to m_at is
// still pending. Whoever consumes markup must move both positions past it, or the markup would
// show up as text.
class InlineStyler
{
public:
    InlineStyler(QStringView text, const MacInlineStyle& style) : m_inline(text), m_style(style) {}

    // Moves the result out, so a styler serves for one call.
    MacStyledText style()
    {
        while (m_at < size())
            step();
        flush();
        return std::move(m_result);
    }

private:
    const MarkdownCharacters& characters() const { return m_inline.characters(); }
    qsizetype size() const { return m_inline.size(); }

    // Every branch advances m_at by at least one, which is what ends the loop in style.
    void step()
    {
        const qsizetype i = m_at;
        const char16_t c = characters().unitOf(i);
        switch (c) {
        case u'\n':
            // Closer searches stop at a line break, so a failure on this line says nothing about
            // the next.
            m_doubles.clear();
            m_singles.clear();
            return literal(1);
        case u'\\':
            if (m_inline.isEscape(i)) {
                // The text before the backslash is saved first, then the escaped character without
                // its backslash: a\*b ends up as a*b in one run, and the star never opens
                // emphasis.
                commitLiteral();
                m_buffer += characters().view({i + 1, i + 2});
                m_at = m_literalFrom = i + 2;
                return;
            }
            return literal(1);
        case u'`':
            return codeSpan();
        case u'[':
            if (const std::optional<MarkdownInlineText::Link> link = m_inline.parseLink(i))
                return emit(characters().text(link->label), linkFont(), m_style.linkColor, link->end,
                            [](MacStyledRun& run) { run.underline = true; });
            return literal(1);
        case u'*':
        case u'_':
            return emphasis(c);
        case u'~':
            return strikethrough();
        default:
            return literal(1);
        }
    }

    void codeSpan()
    {
        const qsizetype run = m_inline.backtickRun(m_at);
        const std::optional<qsizetype> closing = m_inline.closingCodeRun(run, m_at + run);
        // The whole run of backticks becomes text at once, so its shorter tail is not tried as an
        // opener.
        if (!closing)
            return literal(run);
        // Code is slightly smaller than its surroundings down to a floor: 13 points give 11.9,
        // while 11 would give 9.9 and is raised to 10.5.
        const MacTextFont font{std::max(m_style.fontSize - CodeSizeReduction, MinimumCodeSize), MacFontWeight::medium,
                               true, false};
        const QStringView content = characters().view({m_at + run, *closing});
        QString code;
        code.reserve(content.size() + 2);
        // A space on each side lies inside the run, so the background extends past the code.
        code.append(u' ').append(content).append(u' ');
        emit(code, font, m_style.textColor, *closing + run,
             [this](MacStyledRun& styled) { styled.background = m_style.codeBackground; });
    }

    void emphasis(char16_t c)
    {
        const qsizetype i = m_at;
        // An underscore after a letter or digit cannot open emphasis, which keeps names such as
        // snake_case whole. Stars have no such rule.
        const bool followsWordCharacter = c == u'_' && i > 0 && characters().isLetterOrNumber(i - 1);
        if (i + 1 < size() && characters().is(i + 1, c)) {
            if (followsWordCharacter)
                return literal(1);
            if (!m_doubles.contains(c)) {
                if (const std::optional<qsizetype> closer = closingPair(characters(), c, i + 2))
                    return bold(i + 2, *closer);
                m_doubles.insert(c);
            }
        }
        // Also reached when a double mark found no closer, so its first character may still open
        // italics: **a* gives an italic "*a".
        if (followsWordCharacter || m_singles.contains(c) || i + 1 == size() || characters().isWhiteSpace(i + 1))
            return literal(1);
        if (const std::optional<qsizetype> closer = closingSingle(characters(), c, i + 1))
            return emit(characters().text({i + 1, *closer}), baseFont(true), m_style.textColor, *closer + 1);
        m_singles.insert(c);
        literal(1);
    }

    // Styles the content with a nested styler, so links, code and italics work inside bold. The
    // nested range is shorter than this one, so the recursion ends, and the local style outlives
    // the styler that refers to it.
    void bold(qsizetype from, qsizetype closer)
    {
        flush();
        MacInlineStyle semibold = m_style;
        semibold.weight = MacFontWeight::semibold;
        m_result.append(styledInline(characters().view({from, closer}), semibold));
        m_at = m_literalFrom = closer + 2;
    }

    // A single tilde is plain text. Struck text keeps the surrounding weight and is drawn in a
    // fainter text colour.
    void strikethrough()
    {
        const qsizetype i = m_at;
        if (i + 1 >= size() || !characters().is(i + 1, u'~') || m_doubles.contains(u'~'))
            return literal(1);
        if (const std::optional<qsizetype> closer = closingPair(characters(), u'~', i + 2))
            return emit(characters().text({i + 2, *closer}), baseFont(false), m_style.textColor.withOpacity(StruckOpacity),
                        *closer + 2, [](MacStyledRun& run) { run.strikethrough = true; });
        m_doubles.insert(u'~');
        literal(1);
    }

    MacTextFont baseFont(bool italic) const { return {m_style.fontSize, m_style.weight, false, italic}; }
    MacTextFont linkFont() const { return {m_style.fontSize, MacFontWeight::medium, false, false}; }

    // Ordinary characters stay in the text until something else must be written after them.
    void literal(qsizetype count) { m_at += count; }
    void commitLiteral()
    {
        if (m_literalFrom < m_at)
            m_buffer += characters().view({m_literalFrom, m_at});
        m_literalFrom = m_at;
    }

    // Ends the current stretch of ordinary text as one run in the base style. A non-empty buffer
    // means an escape was met, so the rest must be joined to it; empty text adds no run.
    void flush()
    {
        QString text;
        if (m_buffer.isEmpty()) {
            // Ordinary characters alone are copied once, with no buffer between.
            text = characters().text({m_literalFrom, m_at});
            m_literalFrom = m_at;
        } else {
            commitLiteral();
            text = std::exchange(m_buffer, QString());
        }
        if (!text.isEmpty())
            m_result.append({std::move(text), baseFont(false), m_style.textColor, std::nullopt, false, false});
    }

    // Adds one decorated run and continues at next, the position after the closing delimiter.
    // Flushing first puts the text before the markup ahead of it.
    template<typename Decorate = void (*)(MacStyledRun&)>
    void emit(QString text, MacTextFont font, RgbaColour foreground, qsizetype next,
              Decorate decorate = [](MacStyledRun&) {})
    {
        flush();
        MacStyledRun run{std::move(text), font, foreground, std::nullopt, false, false};
        decorate(run);
        m_result.append(std::move(run));
        m_at = m_literalFrom = next;
    }

    MarkdownInlineText m_inline;
    // Held by reference: the style must live as long as the styler.
    const MacInlineStyle& m_style;
    MacStyledText m_result;
    QString m_buffer;
    qsizetype m_at = 0;
    qsizetype m_literalFrom = 0;  // ordinary characters from here to m_at are not in m_buffer yet
    DelimiterMemo m_doubles;
    DelimiterMemo m_singles;
};

}  // namespace

MacStyledText styledInline(QStringView text, const MacInlineStyle& style)
{
    return InlineStyler(text, style).style();
}

// Returns the position of the closer's first character: for **b** and start 2 it is 3. Content
// must not be empty, so **** has no closer, and an underscore pair followed by a letter or digit
// does not close.
std::optional<qsizetype> closingPair(const MarkdownCharacters& text, char16_t c, qsizetype start)
{
    for (qsizetype k = start; k + 1 < text.size(); ++k) {
        if (text.is(k, u'\n'))
            return std::nullopt;
        if (k > start && text.is(k, c) && text.is(k + 1, c)
            && !(c == u'_' && k + 2 < text.size() && text.isLetterOrNumber(k + 2)))
            return k;
    }
    return std::nullopt;
}

// A closer must follow content that does not end in white space, so "*a *" stays literal. With
// underscores, _a_b_ skips the middle one, as a letter follows it, and closes at the last.
std::optional<qsizetype> closingSingle(const MarkdownCharacters& text, char16_t c, qsizetype start)
{
    for (qsizetype k = start; k < text.size(); ++k) {
        if (text.is(k, u'\n'))
            return std::nullopt;
        if (k > start && text.is(k, c) && !text.isWhiteSpace(k - 1)
            && !(c == u'_' && k + 1 < text.size() && text.isLetterOrNumber(k + 1)))
            return k;
    }
    return std::nullopt;
}

// Spells out a number per weight, so the tags in cache keys do not depend on the enum's own
// values.
quint8 fontWeightTag(MacFontWeight weight)
{
    switch (weight) {
    case MacFontWeight::ultraLight: return 1;
    case MacFontWeight::thin: return 2;
    case MacFontWeight::light: return 3;
    case MacFontWeight::regular: return 4;
    case MacFontWeight::medium: return 5;
    case MacFontWeight::semibold: return 6;
    case MacFontWeight::bold: return 7;
    case MacFontWeight::heavy: return 8;
    case MacFontWeight::black: return 9;
    }
    // Reached only by a value outside the named weights.
    return 0;
}

// Whole tenths compare and hash exactly: 11.9 becomes 119, and 12.04 shares 120 with 12.
int fontSizeTenths(double points)
{
    return int(std::round(points * 10));
}

InlineCacheKey InlineCacheKey::of(const QString& source, const MacInlineStyle& style, bool isUserBubble,
                                  const QString& themeHex, bool accentColours)
{
    // The namespace is spelled out because the key's member of the same name hides the function
    // here. The values are positional and must follow the order of the fields.
    return {source, MacMarkdownParser::fontSizeTenths(style.fontSize), fontWeightTag(style.weight), isUserBubble, themeHex, accentColours,
            style.textColor, style.codeBackground, style.linkColor};
}

size_t qHash(const InlineCacheKey& key, size_t seed)
{
    // Covers the same nine values that InlineCacheKey::of fills in.
    return qHashMulti(seed, key.source, key.fontSizeTenths, key.weightTag, key.isUserBubble, key.themeHex,
                      key.accentColours, key.textColor, key.codeBackground, key.linkColor);
}

}  // namespace MacMarkdownParser
