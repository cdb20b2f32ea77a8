#include "support/LogCapture.h"

namespace {

QList<LogCapture::Entry>* capturedEntries = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    capturedEntries->append({type, QString::fromLatin1(context.category), message});
}

}  // namespace

LogCapture::LogCapture()
{
    Q_ASSERT(!capturedEntries);
    capturedEntries = new QList<Entry>();
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    delete capturedEntries;
    capturedEntries = nullptr;
}

const QList<LogCapture::Entry>& LogCapture::entries() const
{
    return *capturedEntries;
}

QStringList LogCapture::messages(QtMsgType type) const
{
    QStringList messages;
    for (const Entry& entry : *capturedEntries) {
        if (entry.type == type)
            messages.append(entry.message);
    }
    return messages;
}

void LogCapture::clear()
{
    capturedEntries->clear();
}
