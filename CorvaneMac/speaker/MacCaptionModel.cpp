#include "speaker/MacCaptionModel.h"

#include "hub/DisplayText.h"
#include "platform/OffMainThread.h"
#include "platform/Sleeper.h"
#include "platform/TimerSleeper.h"
#include "speaker/MacCaptionFormatter.h"
#include "speaker/MacCaptionSource.h"
#include "speaker/detail/CaptionBacklog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

// The way from the reader thread to the model. Deliveries wait in a backlog that keeps only what
// can still be seen, and at most MaxWaitingDeliveries of them: beyond that the reader waits, and
// with it the agent. One call at a time is queued to the main thread, which applies all that
// waits at once, so however fast the agent writes, the main thread's loop runs between two such
// calls. Deliveries of an older generation, or for a model that went, are dropped there. The model
// closes the gate when it stops: no thread waits or posts to a model after that, not even while it
// is being destroyed.
class MacCaptionModel::Delivery : public std::enable_shared_from_this<Delivery> {
public:
    Delivery(MacCaptionModel* model, quint64 generation)
        : m_model(model)
        , m_guard(model)
        , m_generation(generation)
    {
    }

    // Reader thread.
    void post(std::optional<MacCaption> caption)
    {
        caption = cleaned(std::move(caption));
        std::unique_lock lock(m_lock);
        m_room.wait(lock, [this] { return !m_model || m_backlog.size() < MaxWaitingDeliveries; });
        if (!m_model)
            return;
        m_backlog.add(std::move(caption));
        if (m_drainQueued)
            return;
        m_drainQueued = true;
        QMetaObject::invokeMethod(m_model, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
    }

    // Main thread; no delivery waits or is posted once this returns.
    void close()
    {
        {
            const std::lock_guard guard(m_lock);
            m_model = nullptr;
            m_backlog.clear();
        }
        m_room.notify_all();
    }

    qsizetype waiting() const
    {
        const std::lock_guard guard(m_lock);
        return m_backlog.size();
    }

private:
    // Main thread.
    void drain()
    {
        QList<CaptionBacklog::Delivery> deliveries;
        {
            const std::lock_guard guard(m_lock);
            deliveries = m_backlog.take();
            m_drainQueued = false;
        }
        m_room.notify_all();
        for (CaptionBacklog::Delivery& delivery : deliveries) {
            if (!m_guard || m_guard->m_generation != m_generation)
                return;
            m_guard->applyCleaned(std::move(delivery));
        }
    }

    mutable std::mutex m_lock;
    std::condition_variable m_room;
    MacCaptionModel* m_model;
    const QPointer<MacCaptionModel> m_guard;
    const quint64 m_generation;
    CaptionBacklog m_backlog;
    bool m_drainQueued = false;
};

MacCaptionModel::MacCaptionModel(QObject* parent)
    : MacCaptionModel(Services{}, parent)
{
}

MacCaptionModel::MacCaptionModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.sleeper) {
        m_ownSleeper = std::make_unique<TimerSleeper>();
        m_services.sleeper = m_ownSleeper.get();
    }
    // A page that outlives the event loop must not leave a thread reading at quit.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &MacCaptionModel::stop);
}

MacCaptionModel::~MacCaptionModel()
{
    halt();
}

void MacCaptionModel::setSource(const std::optional<QString>& root, const std::optional<QString>& directory)
{
    if (!root) {
        if (m_source)
            stop();
        return;
    }
    const QString key = *root + u'|' + directory.value_or(QString());
    if (m_source == key)
        return;
    stop();
    m_source = key;
    m_delivery = std::make_shared<Delivery>(this, m_generation);
    m_reader = MacCaptionReader::make(
        *root, directory,
        [delivery = m_delivery](std::optional<MacCaption> caption) { delivery->post(std::move(caption)); },
        m_services.reader);
    if (m_reader)
        m_reader->start();
}

QCoro::Task<> MacCaptionModel::followSource(QPointer<MacCaptionModel> model, MacCaptionSource source,
                                            CancelToken token)
{
    auto lookUp = [source] { return source.root(); };
    const std::optional<QString> root = co_await runOffMainThread(std::move(lookUp));
    if (!model || token.isCancelled())
        co_return;
    model->setSource(root, source.directory());
}

void MacCaptionModel::halt()
{
    ++m_generation;
    cancelGrace();
    if (m_delivery) {
        m_delivery->close();
        m_delivery.reset();
    }
    if (m_reader) {
        m_reader->stop();
        m_reader.reset();
    }
}

void MacCaptionModel::stop()
{
    halt();
    m_openingActive = false;
    m_source.reset();
    if (m_current || !m_previous.isEmpty() || !m_formattedEntries.isEmpty())
        clearAll();
}

qsizetype MacCaptionModel::waitingDeliveries() const
{
    return m_delivery ? m_delivery->waiting() : 0;
}

std::optional<MacCaption> MacCaptionModel::cleaned(std::optional<MacCaption> caption)
{
    // The agent is another program: nothing invisible or bidirectional reaches the screen.
    if (caption)
        caption->text = sanitizedDisplayText(caption->text);
    return caption;
}

void MacCaptionModel::apply(std::optional<MacCaption> caption)
{
    applyCleaned(cleaned(std::move(caption)));
}

void MacCaptionModel::applyCleaned(std::optional<MacCaption> caption)
{
    if (caption)
        applyCaption(std::move(*caption));
    else
        applyClear();
}

void MacCaptionModel::applyCaption(MacCaption caption)
{
    cancelGrace();
    if (m_current == caption)
        return;
    const bool sameUtterance = m_current && !m_current->text.isEmpty() && !caption.text.isEmpty()
        && m_current->pid == caption.pid && m_current->utterance == caption.utterance;
    if (sameUtterance) {
        QList<FormattedEntry> entries = m_formattedEntries;
        if (m_current->piece == caption.piece) {
            // The agent revised the piece it is speaking.
            if (!entries.isEmpty())
                entries.removeLast();
        } else {
            QList<MacCaption> pieces = m_previous;
            pieces.append(*m_current);
            const qsizetype excess = std::max<qsizetype>(0, pieces.size() - MaxPrevious);
            pieces.remove(0, excess);
            entries.remove(0, std::min(excess, entries.size()));
            // The oldest line kept now starts the transcript, so it reads as a sentence start.
            if (excess > 0 && !entries.isEmpty())
                entries.first() = entry(entries.first().piece, false);
            publishPrevious(std::move(pieces));
        }
        const bool continuing = !entries.isEmpty() && entries.last().unterminated;
        entries.append(entry(caption, continuing));
        publishFormattedEntries(std::move(entries));
    } else {
        publishPrevious({});
        publishFormattedEntries({entry(caption, false)});
    }
    publishCurrent(std::move(caption));
}

void MacCaptionModel::applyClear()
{
    if (m_openingActive && m_current && m_openingGraceDuration > 0) {
        startGrace();
        return;
    }
    cancelGrace();
    m_openingActive = false;
    if (!m_current && m_previous.isEmpty() && m_formattedEntries.isEmpty())
        return;
    clearAll();
}

void MacCaptionModel::clearAll()
{
    publishCurrent(std::nullopt);
    publishPrevious({});
    publishFormattedEntries({});
}

void MacCaptionModel::startGrace()
{
    cancelGrace();
    const auto body = [model = QPointer(this), id = m_current->id(), seconds = m_openingGraceDuration,
                       sleeper = m_services.sleeper](CancelToken token) {
        return graceClear(model, id, seconds, sleeper, std::move(token));
    };
    m_graceTask = AsyncTask::start("caption opening grace", body);
}

void MacCaptionModel::cancelGrace()
{
    if (!m_graceTask)
        return;
    m_graceTask->cancel();
    m_graceTask.reset();
}

QCoro::Task<> MacCaptionModel::graceClear(QPointer<MacCaptionModel> model, QString id, double seconds,
                                          Sleeper* sleeper, CancelToken token)
{
    // A model that went before the task began took its own sleeper with it.
    if (!model || token.isCancelled())
        co_return;
    co_await sleeper->sleep(Sleeper::Seconds(seconds), token);
    if (!model || token.isCancelled())
        co_return;
    // A caption inside the grace cancels the task; this is the second guard.
    if (!model->m_current || model->m_current->id() != id)
        co_return;
    model->m_openingActive = false;
    model->clearAll();
    model->m_graceTask.reset();
}

MacCaptionModel::FormattedEntry MacCaptionModel::entry(const MacCaption& piece, bool continuing)
{
    MacCaptionFormatter::Formatted formatted = MacCaptionFormatter::format(piece.text, continuing);
    return {piece, std::move(formatted.displayText), formatted.unterminated};
}

void MacCaptionModel::publishCurrent(std::optional<MacCaption> caption)
{
    m_current = std::move(caption);
    Q_EMIT currentChanged();
}

void MacCaptionModel::publishPrevious(QList<MacCaption> pieces)
{
    m_previous = std::move(pieces);
    Q_EMIT previousChanged();
}

void MacCaptionModel::publishFormattedEntries(QList<FormattedEntry> entries)
{
    m_formattedEntries = std::move(entries);
    Q_EMIT formattedEntriesChanged();
}
