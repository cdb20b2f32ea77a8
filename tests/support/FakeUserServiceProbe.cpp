#include "support/FakeUserServiceProbe.h"

#include "platform/EventLoopHop.h"

QCoro::Task<UnitActiveState> FakeUserServiceProbe::activeState(QString unit)
{
    m_asked.append(unit);
    const UnitActiveState answer =
        m_answers.value(unit, UnitActiveState{UnitActiveState::Outcome::NotLoaded, {}});
    co_await yieldNow();
    co_return answer;
}
