#pragma once

#include "content/MacMarkdownBlock.h"
#include "content/MarkdownCharacters.h"

#include <QSet>

#include <optional>
#include <unordered_map>
#include <vector>

// One inline text (a heading, paragraph, item, quote or cell) as characters, with the tokens that
// link extraction and inline styling share: escapes, code runs and link syntax.
//
// Every search a scan needs is answered in time linear in the text overall: the closing code runs
// come from an index of all backtick runs, built once a search has to look far, and a link's target is checked
// through searches for the next ")", line break, white space and non-blank character that only
// ever move forward while a scan calls parseLink at rising positions.
class MarkdownInlineText
{
public:
    struct Link {
        CharacterSpan label;
        CharacterSpan url;  // blank-trimmed
        qsizetype end = 0;  // just after the closing ")"
    };

    explicit MarkdownInlineText(QStringView text) : m_text(text) {}

    const MarkdownCharacters& characters() const { return m_text; }
    qsizetype size() const { return m_text.size(); }

    // Whether character i is a backslash that escapes the next character: one of the escape set.
    bool isEscape(qsizetype i) const;
    qsizetype backtickRun(qsizetype i) const { return m_text.runLength(u'`', i, size()); }
    // The start of the first run of exactly n backticks at or after start; runs of other lengths
    // are skipped whole, and line breaks do not stop the search.
    std::optional<qsizetype> closingCodeRun(qsizetype n, qsizetype start);
    // The link whose "[" is at k: a non-empty label up to the first "]" (no "[" or line break
    // before it), then at once "(", a target up to the first ")" on the same line that is not
    // empty and holds no white space once blank-trimmed.
    std::optional<Link> parseLink(qsizetype k);

private:
    // The first position at or after `from` whose character passes a test; the last answer is
    // kept, so questions from rising positions cost one pass in all.
    class ForwardSearch
    {
    public:
        template<typename Test>
        qsizetype next(qsizetype from, qsizetype end, Test passes)
        {
            if (m_from < 0 || from < m_from || from > m_found) {
                m_found = from;
                while (m_found < end && !passes(m_found))
                    ++m_found;
                m_from = from;
            }
            return m_found;
        }

    private:
        qsizetype m_from = -1;
        qsizetype m_found = -1;
    };

    static constexpr qsizetype NearbySearchLength = 256;

    void indexBacktickRuns();
    bool isUrlWithoutWhiteSpace(qsizetype from, qsizetype end, CharacterSpan& url);

    MarkdownCharacters m_text;
    std::optional<std::unordered_map<qsizetype, std::vector<qsizetype>>> m_backtickRuns;
    ForwardSearch m_closingParenthesis;
    ForwardSearch m_lineBreak;
    ForwardSearch m_urlStart;
    ForwardSearch m_urlWhiteSpace;
    ForwardSearch m_afterUrlWhiteSpace;
};

namespace MacMarkdownParser {

// Adds the bracketed links of one inline text whose targets are not in `seen` yet, in order;
// escaped characters and code spans hide what they hold.
void collectLinks(QStringView text, QSet<QString>& seen, QList<MacMarkdownLink>& links);

}  // namespace MacMarkdownParser
