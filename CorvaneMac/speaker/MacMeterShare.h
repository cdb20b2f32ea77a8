#pragma once

#include "speaker/MacMeterReader.h"

#include <QString>

#include <functional>
#include <optional>

class Clock;

// One look at the meter serves every loop that reads the same folder soon after: the panel, the
// strip and the floating panel each step their glow about 25 times a second from the same files,
// and a look costs a dozen system calls. A look younger than `freshFor` seconds is given again
// instead of looking anew; each loop judges it on its own clock. Only looks taken on the main
// thread are shared; a look that may wait, which runs off it, always looks.
class MacMeterShare {
public:
    // Looks at the meter files in a folder, as the meter loop does.
    using Look = MacMeterReader::Look;
    using Read = std::function<std::optional<Look>(const QString& folder, bool mayWait)>;

    // `clock` must outlive the share.
    MacMeterShare(Read read, const Clock& clock, double freshFor);

    std::optional<Look> read(const QString& folder, bool mayWait);

    // The process's share over the meter reader, on the system clock: a look serves for half of
    // the shortest pause between steps.
    static MacMeterShare& shared();

private:
    struct Taken {
        QString folder;
        double at;
        Look look;
    };

    Read m_read;
    const Clock& m_clock;
    double m_freshFor;
    std::optional<Taken> m_last;
};
