#include "hub/MacSTTHints.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

#include "platform/TextHelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype VocabularyLimit = 40;

// Collects terms once each, the first spelling winning; a limit of 0 means none.
class TermList {
public:
    explicit TermList(qsizetype limit = 0) : m_limit(limit) {}

    void add(const QString& candidate)
    {
        const QString term = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(candidate));
        if (term.isEmpty() || (m_limit > 0 && m_terms.size() >= m_limit))
            return;
        const QString folded = term.toLower();
        if (m_seen.contains(folded))
            return;
        m_seen.insert(folded);
        m_terms.append(term);
    }
    void addFirst(const QStringList& terms, qsizetype count)
    {
        for (const QString& term : terms.mid(0, count))
            add(term);
    }
    const QStringList& terms() const { return m_terms; }

private:
    qsizetype m_limit;
    QStringList m_terms;
    QSet<QString> m_seen;
};

QStringList decodeNames(const QJsonValue& value)
{
    QStringList names;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return {};  // one entry of another type spoils the whole list
        const QString name = cleanedAndCut(element.toString());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Keys come in text order, so of two keys that clean to the same form the later one wins.
HeardAsCorrections decodeHeardAs(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    QMap<QString, QString> heardAs;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString heard = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(it.key()));
        const QString correct = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(it.value().toString()));
        if (!heard.isEmpty() && !correct.isEmpty())
            heardAs.insert(heard, correct);
    }
    return HeardAsCorrections(std::move(heardAs));
}

}  // namespace

MacSTTHints MacSTTHints::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacSTTHints");
    MacSTTHints hints;
    hints.names = decodeNames(in.value("names"));
    hints.heardAs = decodeHeardAs(in.value("heard_as"));
    hints.language = cleanedAndCut(in.tried<QString>("language"));
    hints.verificationEnabled = in.tried<bool>("verification_enabled", false);
    hints.autoSendVoice = in.tried<bool>("auto_send_voice");
    hints.cooldownSeconds = in.tried<double>("cooldown_seconds");
    return hints;
}

QString whisperPrompt(const std::optional<QString>& title, const QStringList& names, const QStringList& hintNames,
                      qsizetype limit)
{
    TermList terms;
    if (title)
        terms.add(*title);
    terms.addFirst(names, 5);
    terms.addFirst(hintNames, 5);
    for (const QString& word : {u"Claude"_s, u"Codex"_s, u"Corvane"_s, u"Z5"_s})
        terms.add(word);
    QString prompt;
    for (const QString& term : terms.terms()) {
        const QString candidate = prompt.isEmpty() ? term : prompt + u", "_s + term;
        if (graphemeCount(candidate) > limit)
            break;
        prompt = candidate;
    }
    return prompt;
}

QStringList recognitionVocabulary(const std::optional<QString>& title, const QStringList& names,
                                  const HeardAsCorrections& heardAs)
{
    TermList terms(VocabularyLimit);
    if (title)
        terms.add(*title);
    terms.addFirst(names, 12);
    QStringList corrected = heardAs.map().values();
    std::sort(corrected.begin(), corrected.end(),
              [](const QString& a, const QString& b) { return codePointLess(a, b); });
    for (const QString& form : corrected)
        terms.add(form);
    for (const QString& word : {u"Claude"_s, u"Codex"_s, u"Corvane"_s, u"Z5"_s, u"Antigravity"_s, u"Gemini"_s,
                                u"DeepSeek"_s})
        terms.add(word);
    return terms.terms();
}
