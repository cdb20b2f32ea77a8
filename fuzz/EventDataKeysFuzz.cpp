// Checks the event stream's light pass over event data against the full parse: whenever the light
// pass settles "type" and "sequence" alone, it must read what the full parse reads.
//
// Input: the event data; invalid UTF-8 is repaired first, as the stream does.

#include "live/detail/EventDataKeys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).toUtf8();
    const std::optional<EventDataKeys> light = EventDataKeys::lightScan(bytes);
    if (light && !(*light == EventDataKeys::parse(bytes))) {
        std::fprintf(stderr, "EventDataKeysFuzz: the light pass read other keys than the full parse\n");
        std::abort();
    }
    return 0;
}
