#pragma once

#include "TapTestSupport.h"

#include "support/PrivateSoundServer.h"

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

// What the sound tests read of a private sound server: its streams and its sinks, by pactl.
struct Stream {
    int index = -1;
    int sink = -1;
    std::string name;  // application.name
    pid_t pid = 0;     // application.process.id
};

std::vector<Stream> streamsOf(const PrivateSoundServer& server);
// The stream of the process, when it plays.
std::optional<Stream> streamOf(const PrivateSoundServer& server, pid_t pid);
// The index of the sink of that name, or -1.
int sinkIndex(const PrivateSoundServer& server, const std::string& name);
// Whether any module of the server's loaded a sink of that name.
bool hasSinkModule(const PrivateSoundServer& server, const std::string& name);

// A speaker agent of the folder: argv ending "<dir>/speaker.py run", playing a tone of its own
// on the default output, with its pid in speaker.pid.
class FakeSpeaker {
public:
    explicit FakeSpeaker(const TempDir& dir, int hertz = 660);

    pid_t pid() const { return m_child.pid(); }

private:
    ::Child m_child;
};

// The root mean square of 16-bit samples.
double rms(const QList<qint16>& samples);
// The median of the root mean squares of successive windows that are not silent: the level a
// listener hears, which dropouts of a recording on a busy machine do not move; 0 for silence.
double steadyLevel(const QList<qint16>& samples, qsizetype window);
