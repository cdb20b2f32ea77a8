#pragma once

#include <QCollator>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <unordered_map>

// One agent of the voice settings: its key (as in the agent names, the edits and the catalog's
// agent map) and the name shown for it.
struct MacVoiceAgentRow {
    QString key;
    QString name;

    bool operator==(const MacVoiceAgentRow&) const = default;
};

// Lists the agents whose voices can be chosen, named and sorted. Keeps every name it showed (up to
// a bound) cleaned and with its collation key, so listing the same agents again cleans and collates
// nothing. Main thread.
class MacVoiceAgentRows final {
public:
    struct Input {
        bool canEdit = false;
        QMap<QString, QString> agents;      // this machine's agent names by key (listed while editing)
        QMap<QString, QString> byAgent;     // the voice catalog's agent map
        QMap<QString, QString> agentEdits;  // unsaved agent voices
        QStringList candidates;             // agents of the hub's sessions, then of its recent lines
    };

    MacVoiceAgentRows();

    // While editing: the machine's agents, then each candidate not yet listed whose key is 1 to 128
    // bytes of UTF-8 and clean. Always: every key of the agent map and of the edits. A key that only
    // differs in case from a listed "claude", "codex" or "gemini" goes unless the machine, the
    // catalog or an edit knows it. Names are cleaned and cut to 256 characters; names equal but
    // for case get their cleaned key in brackets. Sorted by name, case-insensitively in the
    // current locale, then by key in code point order.
    QList<MacVoiceAgentRow> rows(const Input& input);

private:
    // A received name as shown: cleaned and cut, lower-cased to find names equal but for case, and
    // its collation key.
    struct ShownName {
        QString shown;
        QString lower;
        QCollatorSortKey sortKey;
    };

    static QHash<QString, QString> namedAgents(const Input& input);
    const ShownName& shownName(const QString& received);
    QCollatorSortKey collationKey(const QString& name) const;

    QCollator m_collator;
    std::unordered_map<QString, ShownName> m_names;  // by the name as received
};
