#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects what Qt logs while it lives, instead of printing it. One at a time.
class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QList<Entry>& entries() const;
    // The messages of one type, in the order logged.
    QStringList messages(QtMsgType type) const;
    void clear();

private:
    QtMessageHandler m_previous;
};
