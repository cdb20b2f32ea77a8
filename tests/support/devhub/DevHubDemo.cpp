/*
 * Assembles the demo's parts on one hub and wires them together. Voices add their share to the
 * state that devices publish, a change of voice publishes that state again, and speech works on
 * the devices and on the speaker agent if there is one. Command-line options decide whether an
 * agent is installed and whether lines are spoken on a timer.
 */
#include "support/devhub/DevHubDemo.h"

#include <QDir>

using namespace Qt::StringLiterals;

DevHubDemo::Options DevHubDemo::Options::fromArguments(const QStringList& arguments, QString& error)
{
    Options options;
    for (const QString& argument : arguments) {
        if (argument == "--speaker"_L1) {
            options.speakerHome = QDir::homePath();
        } else if (argument.startsWith("--speaker="_L1)) {
            // 10 and 14 below are the lengths of the prefixes, so "--speak-every=30" leaves "30";
            // "0" and "2.5" are both refused.
            options.speakerHome = argument.sliced(10);
        } else if (argument == "--audible"_L1) {
            options.audible = true;
        } else if (argument.startsWith("--speak-every="_L1)) {
            bool whole = false;
            options.speakEverySeconds = argument.sliced(14).toInt(&whole);
            if (!whole || options.speakEverySeconds < 1)
                error = u"--speak-every wants a whole number of seconds"_s;
        }
    }
    // The empty home of a bare "--speaker=" needs its own test, as QDir takes an empty path for
    // the current folder, which exists. A later error replaces an earlier one.
    if (options.speakerHome && (options.speakerHome->isEmpty() || !QDir(*options.speakerHome).exists()))
        error = u"--speaker wants an existing home folder"_s;
    if (options.speakerHome && options.runtimeFolder.isEmpty())
        error = u"--speaker needs XDG_RUNTIME_DIR, where its caption socket goes"_s;
    return options;
}

DevHubDemo::DevHubDemo(TestHub& hub, DevHubDevices::Authorised authorised, const Options& options)
    : m_options(options)
{
    // Voices come first because the devices' state function keeps a plain pointer to them. The
    // member order in the class matters too: m_voices is declared before m_devices and so
    // destroyed after it.
    m_voices = std::make_unique<DevHubVoices>(hub, ThisComputer, authorised);
    const DevHubVoices* voices = m_voices.get();
    m_devices = std::make_unique<DevHubDevices>(hub, ThisComputer, authorised,
                                                [voices](QJsonObject state) { return voices->stateOver(std::move(state)); });
    connect(m_voices.get(), &DevHubVoices::stateChanged, m_devices.get(), &DevHubDevices::publishState);
    // Carries no data beyond the fact that the catalog changed.
    connect(m_voices.get(), &DevHubVoices::catalogChanged, this, [&hub] { hub.pushEvent("event: voices\ndata: {}\n\n"); });
    m_pending = std::make_unique<DevHubPending>(hub, authorised);
    if (options.speakerHome) {
        const DevHubSpeaker::Options agent{*options.speakerHome, options.runtimeFolder, ThisComputer, options.audible};
        m_speaker = DevHubSpeaker::install(agent, m_failure);
    }
    // The agent pointer is null when no agent was asked for. Speech is declared after the devices
    // and the agent, so it goes away before them.
    m_speech = std::make_unique<DevHubSpeech>(*m_devices, m_speaker.get());
    if (options.speakEverySeconds > 0) {
        connect(&m_every, &QTimer::timeout, m_speech.get(), &DevHubSpeech::speak);
        m_every.start(std::chrono::seconds(options.speakEverySeconds));
    }
}

QStringList DevHubDemo::describe() const
{
    QStringList lines{
        u"outputs: this computer (\"desk\", linux), a phone, an offline laptop and two devices named \"Den\"; "
        "a speaker switch answers after a second"_s,
        u"voices: Amber, Nova, Quill (downloadable), Wren (unavailable); Codex speaks with Nova; previews are "
        "espeak-ng speech"_s,
        u"waiting: a secret request, expiring a minute after it is read"_s};
    // Depends on the agent that exists, not on the option, so a failed installation is not
    // advertised.
    if (m_speaker) {
        lines.append(u"speaker agent: unit %1, root %2, captions at %3"_s.arg(m_speaker->unitFile(), m_speaker->root(),
                                                                             m_speaker->captionSocket()));
    }
    if (m_options.speakEverySeconds > 0)
        lines.append(u"a line is spoken every %1 s"_s.arg(m_options.speakEverySeconds));
    return lines;
}
