#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The first audio output device, in the audio system's order, whose lower-cased description
// contains `query` (already trimmed, lower-cased and not empty); its id, a sound server's sink
// name. Devices that only record are never among the outputs. None when nothing matches or the
// audio system lists no outputs. Main thread only.
std::optional<QByteArray> findOutputDevice(const QString& query);
