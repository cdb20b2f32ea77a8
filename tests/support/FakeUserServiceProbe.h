#pragma once

#include "platform/UserServiceProbe.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Answers for the user's service manager from a table, on a later event-loop turn as the real bus
// would, and records which units were asked for in order. Units not in the table are not loaded.
class FakeUserServiceProbe final : public UserServiceProbe {
public:
    void answer(const QString& unit, UnitActiveState state) { m_answers.insert(unit, std::move(state)); }
    const QStringList& asked() const { return m_asked; }

    QCoro::Task<UnitActiveState> activeState(QString unit) override;

private:
    QHash<QString, UnitActiveState> m_answers;
    QStringList m_asked;
};
