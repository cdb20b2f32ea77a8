#pragma once

#include "speaker/MacCaption.h"
#include "speaker/MacCaptionReader.h"
#include "support/CaptionFrames.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <ostream>
#include <condition_variable>
#include <mutex>
#include <optional>

// Test output names a caption by its description and text.
inline void PrintTo(const MacCaption& caption, std::ostream* out)
{
    *out << caption.description().toStdString() << " \"" << caption.text.toStdString() << '"';
}

// The local speaker agent's side of the caption socket: a listening Unix socket at a path, one
// connection at a time, driven from the test's thread with time limits on every wait.
class FakeCaptionAgent {
public:
    static constexpr std::chrono::milliseconds Wait{5000};

    // Binds and listens at path; isListening() tells whether it could.
    explicit FakeCaptionAgent(const QString& path);
    ~FakeCaptionAgent();

    FakeCaptionAgent(const FakeCaptionAgent&) = delete;
    FakeCaptionAgent& operator=(const FakeCaptionAgent&) = delete;

    bool isListening() const { return m_listener >= 0; }
    // Takes the next connection, dropping the one before; false when none comes within limit.
    bool accept(std::chrono::milliseconds limit = Wait);
    int accepted() const { return m_accepted; }
    bool send(const QByteArray& bytes);
    // What arrives until count bytes are in, the reader closes or limit passes.
    QByteArray receive(qsizetype count, std::chrono::milliseconds limit = Wait);
    // Whether the reader closed the connection within limit; bytes it sent meanwhile are dropped.
    bool waitForClose(std::chrono::milliseconds limit = Wait);
    // Ends the connection from the agent's side.
    void hangUp();

private:
    bool readable(std::chrono::milliseconds limit) const;

    QString m_path;
    int m_listener = -1;
    int m_connection = -1;
    int m_accepted = 0;
};

// What a reader delivered, collected from its thread.
class CaptionDeliveries {
public:
    MacCaptionReader::OnChange callback();
    // Waits until at least count deliveries came; false when the limit passed first.
    bool waitFor(qsizetype count, std::chrono::milliseconds limit = FakeCaptionAgent::Wait);
    QList<std::optional<MacCaption>> all() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    QList<std::optional<MacCaption>> m_deliveries;
};
