#include "platform/PsiMemoryPressureSource.h"

#include "platform/Sleeper.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 150 ms of stall within 2 s: an unprivileged trigger's window must be a multiple of 2 s.
constexpr char TriggerLine[] = "some 150000 2000000";

QCoro::Task<> pollPressure(QPointer<PsiMemoryPressureSource> source, QString path, Sleeper* sleeper, CancelToken token)
{
    while (source) {
        co_await sleeper->sleep(PsiMemoryPressureSource::PollInterval, token);
        QFile file(path);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
        const std::optional<double> stalled = PsiMemoryPressureSource::someAverage10(text);
        if (source && stalled && *stalled >= PsiMemoryPressureSource::PollThresholdPercent)
            Q_EMIT source->pressure();
    }
}

}  // namespace

PsiMemoryPressureSource::PsiMemoryPressureSource(Sleeper& sleeper, QObject* parent)
    : PsiMemoryPressureSource(DefaultPath, true, sleeper, parent)
{
}

PsiMemoryPressureSource::PsiMemoryPressureSource(QString path, bool tryTrigger, Sleeper& sleeper, QObject* parent)
    : MemoryPressureSource(parent)
    , m_path(std::move(path))
{
    if (tryTrigger && armTrigger())
        return;
    if (QFile::exists(m_path))
        startPolling(sleeper);
}

PsiMemoryPressureSource::~PsiMemoryPressureSource()
{
    m_poll.cancel();
}

bool PsiMemoryPressureSource::armTrigger()
{
    OwnedFd fd(::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // The kernel wants the terminating NUL with the line.
    if (!fd.isValid() || ::write(fd.get(), TriggerLine, sizeof TriggerLine) < 0)
        return false;
    m_trigger = std::move(fd);
    m_notifier = std::make_unique<QSocketNotifier>(m_trigger.get(), QSocketNotifier::Exception);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &MemoryPressureSource::pressure);
    m_mode = Mode::trigger;
    return true;
}

void PsiMemoryPressureSource::startPolling(Sleeper& sleeper)
{
    m_mode = Mode::poll;
    m_poll = AsyncTask::start("memory pressure poll",
                              [source = QPointer(this), path = m_path, sleeper = &sleeper](CancelToken token) {
                                  return pollPressure(source, path, sleeper, std::move(token));
                              });
}

std::optional<double> PsiMemoryPressureSource::someAverage10(QByteArrayView text)
{
    const qsizetype lineEnd = text.indexOf('\n');
    const QByteArrayView line = lineEnd < 0 ? text : text.first(lineEnd);
    constexpr QByteArrayView prefix = "some avg10=";
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(prefix.size());
    const qsizetype space = rest.indexOf(' ');
    bool ok = false;
    const double value = (space < 0 ? rest : rest.first(space)).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}
