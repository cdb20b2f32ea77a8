#include "platform/QtPasteboard.h"

#include "platform/detail/XcbConnection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::StringLiterals;

QtPasteboard::QtPasteboard(Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , Pasteboard(sleeper)
    , m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::dataChanged, this, [this] { ++m_count; });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { clearPendingCopy(); });
}

QString QtPasteboard::text() const
{
    return m_clipboard->text(QClipboard::Clipboard);
}

bool QtPasteboard::setConcealedText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(concealedHintType(), concealedHintValue());
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    return owns();
}

void QtPasteboard::clear()
{
    if (owns()) {
        m_clipboard->clear(QClipboard::Clipboard);
        return;
    }
    // Qt lets go only of a selection it owns. Another application's copy is ended at the server's
    // current time: Qt's last known time may come before that copy, and the server ignores it then.
    if (xcb_connection_t* connection = xcb::connection()) {
        xcb_set_selection_owner(connection, XCB_NONE, xcb::atom(connection, "CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
}

bool QtPasteboard::owns() const
{
    // Platforms without selections (offscreen) keep the data in process: it is always ours there.
    return m_clipboard->ownsClipboard() || !m_clipboard->supportsSelection();
}

QString QtPasteboard::concealedHintType()
{
    return u"x-kde-passwordManagerHint"_s;
}

QByteArray QtPasteboard::concealedHintValue()
{
    return "secret"_ba;
}
