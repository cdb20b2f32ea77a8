/*
 * Recognises escapes, code spans and links in a text by character index, and collects the links'
 * targets from it. The collecting walk goes forward once, jumping over escapes, closed code spans
 * and complete links, so brackets inside code never start a link. The search for a closing
 * backtick run first looks a short way ahead and then falls back on an index of the whole text,
 * built once.
 */
#include "content/MarkdownInlineText.h"

#include <algorithm>

bool MarkdownInlineText::isEscape(qsizetype i) const
{
    if (!m_text.is(i, u'\\') || i + 1 >= size())
        return false;
    // A character of several code units yields 0 here, so an asterisk carrying a combining accent
    // is not escapable.
    switch (m_text.unitOf(i + 1)) {
    case u'\\': case u'`': case u'*': case u'_': case u'{': case u'}': case u'[': case u']':
    case u'(': case u')': case u'#': case u'+': case u'-': case u'.': case u'!': case u'~':
        return true;
    default:
        return false;
    }
}

// Only a run of exactly n backticks closes; others are stepped over whole. For n = 1 in "a``b`"
// from 0, the answer is 4, not 1.
std::optional<qsizetype> MarkdownInlineText::closingCodeRun(qsizetype n, qsizetype start)
{
    qsizetype from = start;
    // A search that starts inside a run measures only the run's rest.
    if (from < size() && m_text.is(from, u'`')) {
        const qsizetype run = backtickRun(from);
        if (run == n)
            return from;
        from += run;
    }
    if (!m_backtickRuns) {
        // Most spans close soon: a short look ahead spares indexing the whole text. Searches that
        // end here either find their closer, which the caller skips past, or reach the text's end,
        // which only openers in its last stretch can do.
        const qsizetype limit = std::min(size(), from + NearbySearchLength);
        for (qsizetype at = m_text.find(u'`', from, limit); at < limit; at = m_text.find(u'`', at, limit)) {
            const qsizetype run = backtickRun(at);
            if (run == n)
                return at;
            at += run;
        }
        if (limit == size())
            return std::nullopt;
        indexBacktickRuns();
    }
    const auto runs = m_backtickRuns->find(n);
    if (runs == m_backtickRuns->end())
        return std::nullopt;
    // The index was filled front to back, so the starts ascend as the binary search needs: with
    // starts 3, 9 and 20, from = 10 finds 20.
    const auto found = std::lower_bound(runs->second.begin(), runs->second.end(), from);
    if (found == runs->second.end())
        return std::nullopt;
    return *found;
}

void MarkdownInlineText::indexBacktickRuns()
{
    // Engaged even when the text has no backticks, so the scan is not repeated.
    m_backtickRuns.emplace();
    for (qsizetype at = m_text.find(u'`', 0, size()); at < size(); at = m_text.find(u'`', at, size())) {
        const qsizetype run = backtickRun(at);
        (*m_backtickRuns)[run].push_back(at);
        at += run;
    }
}

// Expects the opening bracket at k. For "[a](b)" at 0, close is 2, urlFrom 4, parenthesis 5 and
// the link's end 6.
std::optional<MarkdownInlineText::Link> MarkdownInlineText::parseLink(qsizetype k)
{
    qsizetype close = k + 1;
    while (close < size() && !m_text.is(close, u']')) {
        // Giving up at a second bracket lets the caller try that one: "[a[b](c)" fails at 0 and
        // succeeds at 2.
        if (m_text.is(close, u'[') || m_text.is(close, u'\n'))
            return std::nullopt;
        ++close;
    }
    if (close == size() || close == k + 1 || close + 1 >= size() || !m_text.is(close + 1, u'('))
        return std::nullopt;
    const qsizetype urlFrom = close + 2;
    const qsizetype parenthesis
        = m_closingParenthesis.next(urlFrom, size(), [this](qsizetype i) { return m_text.is(i, u')'); });
    const qsizetype lineBreak = m_lineBreak.next(urlFrom, size(), [this](qsizetype i) { return m_text.is(i, u'\n'); });
    if (parenthesis == size() || lineBreak < parenthesis)
        return std::nullopt;
    CharacterSpan url;
    if (!isUrlWithoutWhiteSpace(urlFrom, parenthesis, url))
        return std::nullopt;
    return Link{{k + 1, close}, url, parenthesis + 1};
}

// Blank-trimmed, the target must be non-empty and hold no white space: after its first non-blank
// character, the first white space may only begin the trailing blanks.
bool MarkdownInlineText::isUrlWithoutWhiteSpace(qsizetype from, qsizetype end, CharacterSpan& url)
{
    const auto nonBlank = [this](qsizetype i) { return !m_text.isBlank(i); };
    const qsizetype begin = m_urlStart.next(from, size(), nonBlank);
    // The search runs to the text's end, so a blank target gives a begin at or past its
    // parenthesis.
    if (begin >= end)
        return false;
    const qsizetype whiteSpace = m_urlWhiteSpace.next(begin, size(), [this](qsizetype i) { return m_text.isWhiteSpace(i); });
    // For " u " in [4, 7), begin is 5 and white space 6; the next non-blank is not before 7, so
    // the target is {5, 6}.
    if (whiteSpace < end && m_afterUrlWhiteSpace.next(whiteSpace, size(), nonBlank) < end)
        return false;
    url = {begin, std::min(whiteSpace, end)};
    return true;
}

namespace MacMarkdownParser {

// The caller's seen set carries over between calls; a repeated target keeps its first label and
// place.
void collectLinks(QStringView text, QSet<QString>& seen, QList<MacMarkdownLink>& links)
{
    MarkdownInlineText inlineText(text);
    const MarkdownCharacters& characters = inlineText.characters();
    for (qsizetype i = 0; i < inlineText.size();) {
        switch (characters.unitOf(i)) {
        case u'\\':
            i += i + 1 < inlineText.size() ? 2 : 1;
            break;
        case u'`': {
            const qsizetype run = inlineText.backtickRun(i);
            const std::optional<qsizetype> closing = inlineText.closingCodeRun(run, i + run);
            // An unclosed run is skipped whole, so its tail is not tried as a shorter opener.
            i = closing ? *closing + run : i + run;
            break;
        }
        case u'[':
            if (const std::optional<MarkdownInlineText::Link> link = inlineText.parseLink(i)) {
                const QString url = characters.text(link->url);
                if (!seen.contains(url)) {
                    seen.insert(url);
                    links.append({characters.text(link->label), url});
                }
                i = link->end;
            } else {
                ++i;
            }
            break;
        default:
            ++i;
        }
    }
}

}  // namespace MacMarkdownParser
