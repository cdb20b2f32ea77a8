#include "speaker/MacMeterShare.h"

#include "platform/SystemClock.h"
#include "speaker/MacMeterReader.h"

MacMeterShare::MacMeterShare(Read read, const Clock& clock, double freshFor)
    : m_read(std::move(read))
    , m_clock(clock)
    , m_freshFor(freshFor)
{
}

std::optional<MacMeterReading> MacMeterShare::read(const QString& folder, bool mayWait)
{
    if (mayWait)
        return m_read(folder, true);
    const double now = m_clock.uptime();
    if (m_last && m_last->folder == folder && now >= m_last->at && now - m_last->at < m_freshFor)
        return m_last->reading;
    std::optional<MacMeterReading> reading = m_read(folder, false);
    if (reading)
        m_last = Taken{folder, now, *reading};
    return reading;
}

MacMeterShare& MacMeterShare::shared()
{
    static const SystemClock clock;
    static MacMeterShare share(
        [](const QString& folder, bool mayWait) {
            const MacMeterReader reader{folder};
            return mayWait ? std::optional(reader.read()) : reader.readCached();
        },
        clock, 0.02);
    return share;
}
