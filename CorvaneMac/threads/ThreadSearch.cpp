/*
 * Decides which threads a search and the agent filter let through. Card texts are folded to lower
 * case without accents and with single spaces, then searched for the query as a plain substring.
 * The query is not folded here, so callers pass it through foldedSearchText() first.
 * ThreadSearchIndex gives the same answer as threadMatchesQuery() but keeps the folded texts
 * between calls, so that typing does not fold every card again.
 */
#include "threads/ThreadSearch.h"

#include "platform/RawValue.h"
#include "platform/TextHelpers.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<RawCase<AgentThreadFilter>, 3> AgentThreadFilters{{
    {AgentThreadFilter::hideAgents, u"hideAgents"},
    {AgentThreadFilter::onlyAgents, u"onlyAgents"},
    {AgentThreadFilter::includeAgents, u"includeAgents"},
}};

// Locales whose lower case of plain ASCII letters is not the ASCII one (dotless and dotted i).
bool asciiLowerCaseIsPlain()
{
    // Worked out once; a locale changed while the program runs is not noticed.
    static const bool plain = [] {
        const std::string_view language = icu::Locale::getDefault().getLanguage();
        return language != "tr" && language != "az";
    }();
    return plain;
}

// Lower case in the user's locale, canonical decomposition, non-spacing marks removed.
QString caseAndDiacriticFolded(const QString& text)
{
    icu::UnicodeString folded(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    folded.toLower(icu::Locale::getDefault());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status))
        folded = decomposition->normalize(folded, status);
    // Decomposition has split accented letters by now, so dropping the marks leaves the base
    // letter: "É" is lowered to "é", split into "e" and an accent, and ends as "e".
    QString result;
    result.reserve(folded.length());
    for (int32_t index = 0; index < folded.length();) {
        const UChar32 codePoint = folded.char32At(index);
        // Steps by whole code points, so a surrogate pair is never split.
        index += U16_LENGTH(codePoint);
        if (u_charType(codePoint) != U_NON_SPACING_MARK)
            appendCodePoint(result, char32_t(codePoint));
    }
    return result;
}

// The text with each run of separators made one space and none at either end; plain ASCII
// capitals lowered on the way when asked to.
QString joinedAtSeparators(QStringView text, bool lowerAscii)
{
    // The result never outgrows the input, as each space written replaces at least one separator;
    // the buffer is cut to length at the end.
    QString joined(text.size(), Qt::Uninitialized);
    QChar* out = joined.data();
    qsizetype length = 0;
    bool separated = false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        // A line feed right after a carriage return is not a separator, so the pair is copied
        // through unchanged.
        const bool separator = c == u' ' || c == u'\t' || (c == u'\n' && (index == 0 || text[index - 1] != u'\r'));
        if (separator) {
            // The space is only noted here and written before the next kept character, so leading
            // and trailing runs leave none: "  Mac  Mini " becomes "mac mini" with lowering on.
            separated = length > 0;
            continue;
        }
        if (separated) {
            out[length++] = u' ';
            separated = false;
        }
        out[length++] = QChar(lowerAscii && c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
    }
    joined.truncate(length);
    return joined;
}

// Below U+00C0 only A to Z have another lower case, and nothing decomposes: "·" in captions and
// the like fold as plain text.
bool foldsAsAscii(QStringView text)
{
    return asciiLowerCaseIsPlain()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0xC0; });
}

}  // namespace

// The short route spares plain text the ICU work. Both routes have to fold such text alike, or a
// plain query would miss a card folded the other way.
QString foldedSearchText(const QString& text)
{
    if (foldsAsAscii(text))
        return joinedAtSeparators(text, true);
    return joinedAtSeparators(caseAndDiacriticFolded(text), false);
}

std::array<QString, 5> searchTexts(const SessionCard& card)
{
    return {card.displayName(), card.agentMachineCaption(), card.agentOnMachineLabel().value_or(QString()),
            card.origin, card.thread};
}

bool threadMatchesQuery(const SessionCard& card, const QString& query)
{
    const std::array<QString, 5> texts = searchTexts(card);
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&query](const QString& text) { return foldedSearchText(text).contains(query); });
}

bool ThreadSearchIndex::matches(const SessionCard& card, const QString& query)
{
    const std::pair<QString, QString> key{card.origin, card.thread};
    auto found = m_entries.find(key);
    // An entry serves only while the fields it was folded from are unchanged; origin and thread
    // are covered by the key. If searchTexts() comes to depend on another card field, that field
    // must join this comparison and the entry.
    const bool current = found != m_entries.end() && found->label == card.label && found->name == card.name
        && found->agent == card.agent && found->machine == card.machine;
    if (!current) {
        // A full index is emptied whole instead of tracking age. Refreshing a known card adds no
        // entry, so it never triggers this. The iterator is void after clearing and is set again
        // by the insert.
        if (found == m_entries.end() && m_entries.size() >= Capacity)
            m_entries.clear();
        Entry entry{card.label, card.name, card.agent, card.machine, {}};
        const std::array<QString, 5> texts = searchTexts(card);
        std::transform(texts.cbegin(), texts.cend(), entry.folded.begin(), foldedSearchText);
        found = m_entries.insert(key, std::move(entry));
    }
    return std::any_of(found->folded.cbegin(), found->folded.cend(),
                       [&query](const QString& folded) { return folded.contains(query); });
}

bool isAgentThread(const SessionCard& card)
{
    if (card.parent && !card.parent->isEmpty())
        return true;
    const QStringView thread = QStringView(card.thread);
    // The "z5:" prefix is skipped before the test, so "z5:thread:subagent:7" and
    // "thread:subagent:7" both count as agent threads.
    const QStringView own = thread.startsWith(u"z5:"_s) ? thread.sliced(3) : thread;
    return own.startsWith(u"thread:delegated-task:"_s) || own.startsWith(u"thread:subagent:"_s);
}

QString rawValue(AgentThreadFilter filter)
{
    return rawCaseOf(AgentThreadFilters, filter).raw.toString();
}

bool showsThread(AgentThreadFilter filter, bool agentThread)
{
    switch (filter) {
    case AgentThreadFilter::onlyAgents:
        return agentThread;
    case AgentThreadFilter::includeAgents:
        return true;
    // Hiding agents shares the final return, so it is also what an unlisted filter value does.
    case AgentThreadFilter::hideAgents:
        break;
    }
    return !agentThread;
}
