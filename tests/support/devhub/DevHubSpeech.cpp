/*
 * Takes one demo line at a time from request to end. speak() picks the line, announces its text
 * and adds it to the devices; unless the hub is muted it also marks them as speaking, and either
 * the local agent or a single-shot timer then carries the line. Both ways lead back to finish(),
 * which clears the current line and ends the speaking state. The current line's id ties this
 * together: while it is set, speak() refuses another line.
 */
#include "support/devhub/DevHubSpeech.h"

#include "support/devhub/DevHubDevices.h"
#include "support/devhub/DevHubSpeaker.h"

#include <QDateTime>
#include <QJsonObject>

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct DemoLine {
    const char16_t* thread;
    const char16_t* title;
    const char16_t* written;
    const char16_t* spoken;
};

// The lines' spoken words are what the captions show before the app writes them its own way.
constexpr std::array DemoLines{
    DemoLine{u"t1", u"Fix the build", u"I ran pytest on the parser. Two tests fail, so press Ctrl+C to stop the watcher.",
             u"I ran pie test on the parser. Two tests fail, so press control plus c to stop the watcher."},
    DemoLine{u"t2", u"Write the release notes", u"The release notes are drafted. pytest passes and Ctrl+C stops the preview.",
             u"The release notes are drafted. Pie test passes and control plus c stops the preview."},
};

double wallSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

DevHubSpeech::DevHubSpeech(DevHubDevices& devices, DevHubSpeaker* speaker, QObject* parent)
    : QObject(parent)
    , m_devices(devices)
    , m_speaker(speaker)
{
    m_elsewhere.setSingleShot(true);
    connect(&m_elsewhere, &QTimer::timeout, this, [this] {
        if (m_current)
            finish(*m_current);
    });
    // The skipped flag is dropped, because a line ends the same way here whether it was heard out
    // or cut short.
    if (m_speaker)
        connect(m_speaker, &DevHubSpeaker::finished, this, [this](const QString& id, bool) { finish(id); });
    connect(&m_devices, &DevHubDevices::skipRequested, this, &DevHubSpeech::skip);
}

bool DevHubSpeech::speak()
{
    if (m_current)
        return false;
    // The index uses the count before it is raised: the first call takes entry 0 and an id ending
    // in "-1", the third wraps round to entry 0 again.
    const DemoLine& demo = DemoLines[size_t(m_spoken) % DemoLines.size()];
    const QString id = u"line-%1-%2"_s.arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_spoken);
    const QString speaker = m_devices.speaker();
    const QString written = QString::fromUtf16(demo.written);
    const QString spoken = QString::fromUtf16(demo.spoken);
    const QJsonObject line{{u"id"_s, id},
                           {u"at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {u"device"_s, speaker},
                           {u"project"_s, u"corvane"_s},
                           {u"agent"_s, u"claude"_s},
                           {u"text"_s, written},
                           {u"group"_s, id},
                           {u"thread_id"_s, QString::fromUtf16(demo.thread)},
                           {u"origin"_s, u"laptop"_s},
                           {u"final"_s, true}};
    Q_EMIT said(written);
    // m_current stays unset on this path, so the next speak() is accepted at once.
    if (m_devices.muted()) {
        m_devices.addLine(line);  // shown, never spoken
        return true;
    }
    const double seconds = DevHubSpeaker::duration(spoken);
    // Set before the agent starts, since finish() only accepts the id held here; an older line
    // that the agent ends first does not match it.
    m_current = id;
    m_devices.setSpeaking(true, wallSeconds() + seconds + 1);
    m_devices.addLine(line);
    m_onAgent = m_speaker && speaker == m_devices.thisComputer();
    if (m_onAgent) {
        m_speaker->speak({id, spoken, u"Amber"_s, QString::fromUtf16(demo.title), u"claude"_s, u"laptop"_s,
                          QString::fromUtf16(demo.thread)});
    } else {
        m_elsewhere.start(std::chrono::milliseconds(qint64(seconds * 1000)));
    }
    return true;
}

void DevHubSpeech::skip()
{
    if (!m_current)
        return;
    // The agent answers a skip through its finished signal, which calls finish(). If it was
    // destroyed meanwhile, the QPointer is null and the line is ended directly.
    if (m_onAgent && m_speaker)
        m_speaker->skip();
    else
        finish(*m_current);
}

void DevHubSpeech::finish(const QString& lineId)
{
    // An empty m_current equals no id, so a late or repeated report changes nothing.
    if (m_current != lineId)
        return;
    // The timer and skip() pass *m_current itself, so lineId must not be read after this reset.
    m_current.reset();
    m_elsewhere.stop();
    m_devices.setSpeaking(false, wallSeconds());
}
