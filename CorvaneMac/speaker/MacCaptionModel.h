#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "speaker/MacCaption.h"
#include "speaker/MacCaptionReader.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class MacCaptionSource;
class Sleeper;

// The captions of the utterance being spoken, for the home page that owns it: the piece spoken
// now, the earlier pieces of the same utterance (at most 40) and one formatted display line per
// piece. It reads one source at a time through a MacCaptionReader, drops what an older reader
// still delivers, and holds a clear back for a short grace while playback is in its opening
// phase. Piece texts come from another program, so each is cleaned for display as it arrives, and
// however fast they come, the main thread applies only what can still be seen, a bounded batch at
// a time.
//
// A change publishes current first when it clears (then previous, then formattedEntries) and last
// when it sets a piece. Once it has: while current is set, formattedEntries holds one entry per
// piece of previous, in order, then current's, and all of them share current's pid and utterance;
// while current is nothing, previous and formattedEntries are empty.
class MacCaptionModel final : public QObject {
    Q_OBJECT

public:
    // One display line: a piece and its formatted text.
    struct FormattedEntry {
        MacCaption piece;
        QString displayText;
        bool unterminated = false;

        QString id() const { return piece.id(); }
        friend bool operator==(const FormattedEntry&, const FormattedEntry&) = default;
    };

    struct Services {
        Sleeper* sleeper = nullptr;  // none: a timer of the model's own
        MacCaptionReader::Environment reader;
    };

    static constexpr int MaxPrevious = 40;
    // The most deliveries that wait for the main thread; the reader waits while this many do.
    static constexpr qsizetype MaxWaitingDeliveries = 16;
    static constexpr double DefaultOpeningGrace = 0.35;

    explicit MacCaptionModel(QObject* parent = nullptr);
    explicit MacCaptionModel(Services services, QObject* parent = nullptr);
    // Stops the reader, so that no thread goes on reading for a model that is gone.
    ~MacCaptionModel() override;

    const std::optional<MacCaption>& current() const { return m_current; }
    const QList<MacCaption>& previous() const { return m_previous; }
    const QList<FormattedEntry>& formattedEntries() const { return m_formattedEntries; }

    // Reads captions of the agent rooted at root, its socket in directory (none: the user's
    // runtime folder). The same root and directory again change nothing; another pair stops the
    // old reader and clears the captions first; no root stops reading. A reader that cannot be
    // made leaves the model idle until the pair changes.
    void setSource(const std::optional<QString>& root, const std::optional<QString>& directory);
    // Looks source's root up off the main thread and hands it to setSource, unless token was
    // cancelled or the model went meanwhile: the host's task while captions are active.
    static QCoro::Task<> followSource(QPointer<MacCaptionModel> model, MacCaptionSource source, CancelToken token);
    // Stops reading and clears everything; deliveries still queued are dropped.
    void stop();
    // Applies one delivery: a caption, or nothing to clear.
    void apply(std::optional<MacCaption> caption);

    // Set by the host while playback is in its opening phase: a clear then waits for the grace.
    bool openingActive() const { return m_openingActive; }
    void setOpeningActive(bool active) { m_openingActive = active; }
    double openingGraceDuration() const { return m_openingGraceDuration; }
    void setOpeningGraceDuration(double seconds) { m_openingGraceDuration = seconds; }

    // The key of the source read now ("root|directory"), and its reader (none when it could not
    // be made).
    const std::optional<QString>& source() const { return m_source; }
    const MacCaptionReader* reader() const { return m_reader.get(); }
    // Raised by every stop; deliveries of an older value are dropped.
    quint64 generation() const { return m_generation; }
    // How many deliveries of the reader wait for the main thread now.
    qsizetype waitingDeliveries() const;

Q_SIGNALS:
    // Each is emitted on every publication, changed or not.
    void currentChanged();
    void previousChanged();
    void formattedEntriesChanged();

private:
    class Delivery;

    // Ends the reader, the gate to this model and the grace; publishes nothing.
    void halt();
    // The caption with its text cleaned for display.
    static std::optional<MacCaption> cleaned(std::optional<MacCaption> caption);
    void applyCleaned(std::optional<MacCaption> caption);
    void applyCaption(MacCaption caption);
    void applyClear();
    void clearAll();
    void startGrace();
    void cancelGrace();
    void publishCurrent(std::optional<MacCaption> caption);
    void publishPrevious(QList<MacCaption> pieces);
    void publishFormattedEntries(QList<FormattedEntry> entries);
    static FormattedEntry entry(const MacCaption& piece, bool continuing);
    static QCoro::Task<> graceClear(QPointer<MacCaptionModel> model, QString id, double seconds, Sleeper* sleeper,
                                    CancelToken token);

    Services m_services;
    std::unique_ptr<Sleeper> m_ownSleeper;
    std::optional<MacCaption> m_current;
    QList<MacCaption> m_previous;
    QList<FormattedEntry> m_formattedEntries;
    std::shared_ptr<MacCaptionReader> m_reader;
    std::shared_ptr<Delivery> m_delivery;
    std::optional<QString> m_source;
    quint64 m_generation = 0;
    std::optional<AsyncTask> m_graceTask;
    bool m_openingActive = false;
    double m_openingGraceDuration = DefaultOpeningGrace;
};
