#pragma once

#include <QObject>

// Tells when the user switches to another virtual desktop. Main thread only.
class ActiveDesktopWatcher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void activeDesktopChanged();
};
