#pragma once

#include <QMap>
#include <QString>

#include <memory>

// The hub's heard-as corrections (misheard form -> correct form) with the expressions that apply
// them. The expressions are compiled on the first use and shared by every copy, so a hints value
// compiles them once however often its partial results are rewritten. Immutable; any thread.
class HeardAsCorrections final {
public:
    HeardAsCorrections() = default;
    explicit HeardAsCorrections(QMap<QString, QString> corrections);

    const QMap<QString, QString>& map() const;
    bool isEmpty() const { return map().isEmpty(); }

    // Equal when the corrections are; the compiled form plays no part.
    bool operator==(const HeardAsCorrections& other) const { return map() == other.map(); }

    // See applyHeardAs.
    QString apply(const QString& transcript) const;

private:
    struct Compiled;
    std::shared_ptr<Compiled> m_compiled;  // none without corrections
};

// The transcript with every correction applied in turn, longer heard forms first (equal lengths in
// text order), each working on the result of the ones before. A heard form matches in any letter
// case as a whole word (not beside a letter, digit or underscore) and is replaced by its correct
// form taken literally ("$1" and "\1" stand for themselves).
QString applyHeardAs(const QString& transcript, const HeardAsCorrections& heardAs);
