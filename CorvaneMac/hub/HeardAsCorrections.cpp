#include "hub/HeardAsCorrections.h"

#include "platform/TextHelpers.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <bitset>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One correction, ready to apply.
struct Rule {
    QString folded;  // the heard form case-folded, for the quick test
    QRegularExpression wholeWord;
    QString replacement;
};

// Whether a heard form can occur in a text. A match in any letter case holds the heard form's
// case-folded code units inside the folded text, so a form with a run of three folded units that
// appears nowhere in it cannot match and its expression need not run. A false hit costs only the
// expression's own search, which decides.
class FoldedTextIndex final {
public:
    explicit FoldedTextIndex(const QString& text) : m_folded(text.toCaseFolded())
    {
        for (qsizetype at = 0; at + Gram <= m_folded.size(); ++at)
            m_grams.set(gramHash(m_folded.constData() + at));
    }

    bool mayContain(const QString& folded) const
    {
        if (folded.size() < Gram)
            return m_folded.contains(folded);
        for (qsizetype at = 0; at + Gram <= folded.size(); ++at) {
            if (!m_grams.test(gramHash(folded.constData() + at)))
                return false;
        }
        return true;
    }

private:
    static constexpr qsizetype Gram = 3;
    static constexpr std::size_t Buckets = 1 << 16;

    static std::size_t gramHash(const QChar* at)
    {
        const quint32 mixed = at[0].unicode() * 0x9E3779B1u ^ at[1].unicode() * 0x85EBCA77u
            ^ at[2].unicode() * 0xC2B2AE3Du;
        return (mixed >> 16) % Buckets;
    }

    QString m_folded;
    std::bitset<Buckets> m_grams;
};

// Every match replaced by the text as it stands: no group references, whatever it holds. None
// when nothing matched.
std::optional<QString> replacedLiterally(const QString& text, const QRegularExpression& pattern,
                                         const QString& replacement)
{
    auto matches = pattern.globalMatch(text);
    if (!matches.hasNext())
        return std::nullopt;
    QString result;
    qsizetype copied = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied) + replacement;
        copied = match.capturedEnd();
    }
    return result + QStringView(text).mid(copied);
}

// Longer heard forms first, so that they win over shorter ones they contain; equal lengths in
// text order; empty forms left out. An expression compiles the first time a text may hold its
// heard form: of thousands, few ever do.
QList<Rule> compiledRules(const QMap<QString, QString>& corrections)
{
    struct Keyed {
        qsizetype length;
        QString heard;
    };
    QList<Keyed> order;
    for (auto it = corrections.begin(); it != corrections.end(); ++it) {
        if (!it.key().isEmpty())
            order.append({graphemeCount(it.key()), it.key()});
    }
    std::sort(order.begin(), order.end(), [](const Keyed& a, const Keyed& b) {
        return a.length != b.length ? a.length > b.length : codePointLess(a.heard, b.heard);
    });
    QList<Rule> rules;
    rules.reserve(order.size());
    for (const Keyed& keyed : order) {
        QRegularExpression wholeWord(u"(?i)(?<![\\p{L}\\p{N}_])"_s + QRegularExpression::escape(keyed.heard)
                                     + u"(?![\\p{L}\\p{N}_])"_s);
        rules.append({keyed.heard.toCaseFolded(), std::move(wholeWord), corrections.value(keyed.heard)});
    }
    return rules;
}

}  // namespace

struct HeardAsCorrections::Compiled {
    QMap<QString, QString> corrections;
    std::once_flag compileOnce;
    QList<Rule> rules;

    const QList<Rule>& rulesOnce()
    {
        std::call_once(compileOnce, [this] { rules = compiledRules(corrections); });
        return rules;
    }
};

HeardAsCorrections::HeardAsCorrections(QMap<QString, QString> corrections)
{
    if (corrections.isEmpty())
        return;
    m_compiled = std::make_shared<Compiled>();
    m_compiled->corrections = std::move(corrections);
}

const QMap<QString, QString>& HeardAsCorrections::map() const
{
    static const QMap<QString, QString> none;
    return m_compiled ? m_compiled->corrections : none;
}

QString HeardAsCorrections::apply(const QString& transcript) const
{
    if (transcript.isEmpty() || !m_compiled)
        return transcript;
    QString text = transcript;
    FoldedTextIndex index(text);
    for (const Rule& rule : m_compiled->rulesOnce()) {
        if (!index.mayContain(rule.folded) || !rule.wholeWord.isValid())
            continue;
        if (std::optional<QString> replaced = replacedLiterally(text, rule.wholeWord, rule.replacement)) {
            text = std::move(*replaced);
            index = FoldedTextIndex(text);
        }
    }
    return text;
}

QString applyHeardAs(const QString& transcript, const HeardAsCorrections& heardAs)
{
    return heardAs.apply(transcript);
}
