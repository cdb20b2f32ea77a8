#include "voices/MacVoiceAgentRows.h"

#include "hub/CleanedText.h"
#include "platform/TextHelpers.h"
#include "voices/VoiceDisplayNames.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype AgentKeyBytes = 128;
// Names kept beyond those of the rows listed, before the cache starts afresh.
constexpr std::size_t SpareNames = 2048;

// A key taken from a session or a line: short enough and already clean.
bool isListableCandidate(const QString& key)
{
    const qsizetype bytes = key.toUtf8().size();
    return bytes >= 1 && bytes <= AgentKeyBytes && cleanedAndCut(key) == key;
}

// A key that spells a well-known agent in another case ("Claude" beside "claude").
bool isCaseVariantOfKnownFamily(const QString& key, const QHash<QString, QString>& rows)
{
    static const QSet<QString> families{u"claude"_s, u"codex"_s, u"gemini"_s};
    if (key.size() != 5 && key.size() != 6)
        return false;  // no family's name, in any case
    const QString lower = key.toLower();
    return lower != key && families.contains(lower) && rows.contains(lower);
}

}  // namespace

MacVoiceAgentRows::MacVoiceAgentRows()
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

QHash<QString, QString> MacVoiceAgentRows::namedAgents(const Input& input)
{
    QHash<QString, QString> named;
    named.reserve(input.agents.size() + input.candidates.size() + input.byAgent.size() + input.agentEdits.size());
    if (input.canEdit) {
        for (auto it = input.agents.cbegin(); it != input.agents.cend(); ++it)
            named.insert(it.key(), it.value());
        for (const QString& candidate : input.candidates) {
            if (!named.contains(candidate) && isListableCandidate(candidate))
                named.insert(candidate, voiceAgentDisplayName(candidate));
        }
    }
    for (const QMap<QString, QString>* keys : {&input.byAgent, &input.agentEdits}) {
        for (auto it = keys->cbegin(); it != keys->cend(); ++it) {
            if (!named.contains(it.key()))
                named.insert(it.key(), voiceAgentDisplayName(it.key()));
        }
    }
    return named;
}

QList<MacVoiceAgentRow> MacVoiceAgentRows::rows(const Input& input)
{
    const QHash<QString, QString> named = namedAgents(input);
    const auto known = [&input](const QString& key) {
        return input.agents.contains(key) || input.byAgent.contains(key) || input.agentEdits.contains(key);
    };
    if (m_names.size() > static_cast<std::size_t>(named.size()) + SpareNames)
        m_names.clear();

    // Each row with its shown name, and a collation key of its own when its key is appended.
    struct Listed {
        QString key;
        const ShownName* name;
        QString suffixed;
        std::optional<QCollatorSortKey> suffixedKey;

        const QString& shown() const { return suffixedKey ? suffixed : name->shown; }
        const QCollatorSortKey& sortKey() const { return suffixedKey ? *suffixedKey : name->sortKey; }
    };
    std::vector<Listed> listed;
    listed.reserve(named.size());
    QHash<QString, int> sameNames;
    sameNames.reserve(named.size());
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        if (isCaseVariantOfKnownFamily(it.key(), named) && !known(it.key()))
            continue;
        const ShownName& name = shownName(it.value());
        ++sameNames[name.lower];
        listed.push_back({it.key(), &name, {}, {}});
    }
    for (Listed& row : listed) {
        if (sameNames.value(row.name->lower) > 1) {
            row.suffixed = row.name->shown + u" ("_s + cleanedAndCut(row.key) + u")"_s;
            row.suffixedKey = collationKey(row.suffixed);
        }
    }

    // Sorted as small pairs: moving whole rows costs more than their comparisons.
    std::vector<std::pair<const QCollatorSortKey*, const Listed*>> order;
    order.reserve(listed.size());
    for (const Listed& row : listed)
        order.emplace_back(&row.sortKey(), &row);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        const int byName = a.first->compare(*b.first);
        return byName != 0 ? byName < 0 : codePointLess(a.second->key, b.second->key);
    });
    QList<MacVoiceAgentRow> rows;
    rows.reserve(qsizetype(order.size()));
    for (const auto& [key, row] : order)
        rows.append({row->key, row->shown()});
    return rows;
}

const MacVoiceAgentRows::ShownName& MacVoiceAgentRows::shownName(const QString& received)
{
    auto found = m_names.find(received);
    if (found == m_names.end()) {
        QString shown = cleanedAndCut(received);
        QString lower = shown.toLower();
        QCollatorSortKey key = collationKey(shown);
        found = m_names.emplace(received, ShownName{std::move(shown), std::move(lower), std::move(key)}).first;
    }
    return found->second;
}

QCollatorSortKey MacVoiceAgentRows::collationKey(const QString& name) const
{
    // Folded first: the C locale's keys are plain text and would keep case apart.
    return m_collator.sortKey(name.toCaseFolded());
}
