#pragma once

#include "speaker/MacMeterReading.h"

#include <QString>

#include <functional>
#include <optional>

class Clock;

// One look at the meter serves every loop that reads the same folder soon after: the panel, the
// strip and the floating panel each step their glow about 25 times a second from the same files,
// and a look costs a dozen system calls. A reading younger than `freshFor` seconds is given again
// instead of reading anew. Only readings taken on the main thread are shared; a read that may
// wait, which runs off it, always reads.
class MacMeterShare {
public:
    // Reads the meter files in a folder, as the meter loop does.
    using Read = std::function<std::optional<MacMeterReading>(const QString& folder, bool mayWait)>;

    // `clock` must outlive the share.
    MacMeterShare(Read read, const Clock& clock, double freshFor);

    std::optional<MacMeterReading> read(const QString& folder, bool mayWait);

    // The process's share over the meter reader, on the system clock: a reading serves for half
    // of the shortest pause between steps.
    static MacMeterShare& shared();

private:
    struct Taken {
        QString folder;
        double at;
        MacMeterReading reading;
    };

    Read m_read;
    const Clock& m_clock;
    double m_freshFor;
    std::optional<Taken> m_last;
};
