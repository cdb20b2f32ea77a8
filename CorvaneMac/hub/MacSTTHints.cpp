#include "hub/MacSTTHints.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

#include "platform/TextHelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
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

// Every match replaced by the text as it stands: no group references, whatever it holds.
QString replacedLiterally(const QString& text, const QRegularExpression& pattern, const QString& replacement)
{
    QString result;
    qsizetype copied = 0;
    for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied) + replacement;
        copied = match.capturedEnd();
    }
    return result + QStringView(text).mid(copied);
}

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

QMap<QString, QString> decodeHeardAs(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    QMap<QString, QString> heardAs;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString heard = sanitizedDisplayText(it.key()).trimmed();
        const QString correct = sanitizedDisplayText(it.value().toString()).trimmed();
        if (!heard.isEmpty() && !correct.isEmpty())
            heardAs.insert(heard, correct);  // a later key cleaned to the same form wins
    }
    return heardAs;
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

QString applyHeardAs(const QString& transcript, const QMap<QString, QString>& heardAs)
{
    if (transcript.isEmpty() || heardAs.isEmpty())
        return transcript;
    QStringList heardForms = heardAs.keys();
    std::stable_sort(heardForms.begin(), heardForms.end(), [](const QString& a, const QString& b) {
        return graphemeCount(a) > graphemeCount(b);  // keys come sorted, so ties stay in text order
    });
    QString text = transcript;
    for (const QString& heard : heardForms) {
        if (heard.isEmpty())
            continue;
        const QRegularExpression wholeWord(u"(?i)(?<![\\p{L}\\p{N}_])"_s + QRegularExpression::escape(heard)
                                           + u"(?![\\p{L}\\p{N}_])"_s);
        if (!wholeWord.isValid())
            continue;
        text = replacedLiterally(text, wholeWord, heardAs.value(heard));
    }
    return text;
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
                                  const QMap<QString, QString>& heardAs)
{
    TermList terms(VocabularyLimit);
    if (title)
        terms.add(*title);
    terms.addFirst(names, 12);
    QStringList corrected = heardAs.values();
    std::sort(corrected.begin(), corrected.end());
    for (const QString& form : corrected)
        terms.add(form);
    for (const QString& word : {u"Claude"_s, u"Codex"_s, u"Corvane"_s, u"Z5"_s, u"Antigravity"_s, u"Gemini"_s,
                                u"DeepSeek"_s})
        terms.add(word);
    return terms.terms();
}
