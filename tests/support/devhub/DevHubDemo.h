#pragma once

#include "support/devhub/DevHubDevices.h"
#include "support/devhub/DevHubPending.h"
#include "support/devhub/DevHubSpeaker.h"
#include "support/devhub/DevHubSpeech.h"
#include "support/devhub/DevHubVoices.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// What the demo hub serves for the persona, speaker, strip and voice views, on a TestHub: its
// outputs and their controls, voices and machines, waiting requests, and the "speak" command,
// optionally with a local speaker agent in a home. Usable by scripts/dev-hub and by tests alike.
class DevHubDemo final : public QObject {
    Q_OBJECT

public:
    static inline const QString ThisComputer = QStringLiteral("desk");

    struct Options {
        std::optional<QString> speakerHome;  // a local speaker agent in this home
        QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        bool audible = false;
        int speakEverySeconds = 0;  // 0: only when asked

        // Reads --speaker[=HOME] (the home: $HOME unless given), --audible and --speak-every=N.
        // Unknown arguments are left to others; a reason in `error` for a bad one.
        static Options fromArguments(const QStringList& arguments, QString& error);
    };

    DevHubDemo(TestHub& hub, DevHubDevices::Authorised authorised, const Options& options);

    // Why the speaker agent asked for could not be installed; empty when it was, or none was asked for.
    QString failure() const { return m_failure; }
    DevHubVoices& voices() { return *m_voices; }
    DevHubSpeech& speech() { return *m_speech; }
    // What a person can try, for the terminal.
    QStringList describe() const;

private:
    std::unique_ptr<DevHubVoices> m_voices;
    std::unique_ptr<DevHubDevices> m_devices;
    std::unique_ptr<DevHubPending> m_pending;
    std::unique_ptr<DevHubSpeaker> m_speaker;
    std::unique_ptr<DevHubSpeech> m_speech;
    QTimer m_every;
    QString m_failure;
    Options m_options;
};
