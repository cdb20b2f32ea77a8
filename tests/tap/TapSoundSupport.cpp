/*
 * Turns the JSON lists of a private sound server into plain values for the sound tests, runs a
 * tone-playing child that poses as a speaker agent, and measures recorded samples. The lookups
 * keep nothing between calls, so each asks the server's list again, and streamOf picks from what
 * streamsOf built. The level of a recording comes from rms, taken window by window in steadyLevel.
 */
#include "TapSoundSupport.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

std::vector<Stream> streamsOf(const PrivateSoundServer& server)
{
    std::vector<Stream> streams;
    for (const QJsonValue input : server.list(u"sink-inputs"_s)) {
        const QJsonObject properties = input[u"properties"_s].toObject();
        // The process id is a text property, so it goes through a string; a stream without one
        // gets pid 0.
        streams.push_back({int(input[u"index"_s].toInteger()), int(input[u"sink"_s].toInteger()),
                           properties[u"application.name"_s].toString().toStdString(),
                           pid_t(properties[u"application.process.id"_s].toString().toInt())});
    }
    return streams;
}

std::optional<Stream> streamOf(const PrivateSoundServer& server, pid_t pid)
{
    for (const Stream& stream : streamsOf(server)) {
        if (stream.pid == pid)
            return stream;
    }
    return std::nullopt;
}

int sinkIndex(const PrivateSoundServer& server, const std::string& name)
{
    for (const QJsonValue sink : server.list(u"sinks"_s)) {
        if (sink[u"name"_s].toString().toStdString() == name)
            return int(sink[u"index"_s].toInteger());
    }
    return -1;
}

bool hasSinkModule(const PrivateSoundServer& server, const std::string& name)
{
    // The closing space keeps a name from matching a longer one: "sink_name=tap " is not found in
    // "sink_name=tap2 rate=48000".
    const QString argument = u"sink_name="_s + QString::fromStdString(name) + u' ';
    for (const QJsonValue module : server.list(u"modules"_s)) {
        if (module[u"argument"_s].toString().contains(argument))
            return true;
    }
    return false;
}

FakeSpeaker::FakeSpeaker(const TempDir& dir, int hertz)
    : m_child(TAP_TEST_CHILD_PATH, {"python", dir.file("speaker.py"), "run"},
              {{"TAP_CHILD_MODE", "tone"}, {"TAP_CHILD_HZ", std::to_string(hertz)}})
{
    writeFile(dir.file("speaker.pid"), std::to_string(m_child.pid()) + "\n");
}

double rms(const QList<qint16>& samples)
{
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * sample;
    return samples.isEmpty() ? 0 : std::sqrt(sum / double(samples.size()));
}

double steadyLevel(const QList<qint16>& samples, qsizetype window)
{
    std::vector<double> levels;
    // A rest shorter than a window is left out. The window must be positive, or the loop would not
    // advance.
    for (qsizetype at = 0; at + window <= samples.size(); at += window) {
        // A window of silence is a dropout (or a recording that had not begun), not a level.
        if (const double level = rms(samples.sliced(at, window)); level > 1)
            levels.push_back(level);
    }
    if (levels.empty())
        return 0;
    // Only the middle element needs its sorted place; of four levels this is the third smallest.
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}
