/*
 * Keeps the last look taken without waiting, with its folder and time, and gives it again until it
 * reaches the age limit. A read that may wait neither uses nor updates this state, which no lock
 * guards.
 */
#include "speaker/MacMeterShare.h"

#include "platform/SystemClock.h"

MacMeterShare::MacMeterShare(Read read, const Clock& clock, double freshFor)
    : m_read(std::move(read))
    , m_clock(clock)
    , m_freshFor(freshFor)
{
}

std::optional<MacMeterShare::Look> MacMeterShare::read(const QString& folder, bool mayWait)
{
    if (mayWait)
        return m_read(folder, true);
    const double now = m_clock.uptime();
    // A time before the kept look also forces a new one. With a limit of 0.02 s, a look from 5.00
    // serves at 5.01 but not at 5.03.
    if (m_last && m_last->folder == folder && now >= m_last->at && now - m_last->at < m_freshFor)
        return m_last->look;
    std::optional<Look> look = m_read(folder, false);
    if (look)
        m_last = Taken{folder, now, *look};
    return look;
}

MacMeterShare& MacMeterShare::shared()
{
    static const SystemClock clock;
    static MacMeterShare share(
        [](const QString& folder, bool mayWait) {
            const MacMeterReader reader{folder};
            return mayWait ? std::optional(reader.look()) : reader.lookCached();
        },
        clock, 0.02);
    return share;
}
