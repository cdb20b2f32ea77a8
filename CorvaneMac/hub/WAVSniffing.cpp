#include "hub/WAVSniffing.h"

#include <QByteArray>

bool looksLikeWAV(const QByteArray& bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WAVE";
}
