#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class MacThreadModel;

// One operation of an open thread's model, started anew for every run.
using ThreadOperation = std::function<QCoro::Task<>(MacThreadModel&)>;

// A thread action's failure as the thread shows it: terminal colour sequences removed, then
// cleaned for display.
QString threadActionNotice(const QString& description);

// Runs one thread action from the thread's views: a failure becomes the thread's action notice
// and ends there; a cancellation is thrown on. True when the action succeeded.
QCoro::Task<bool> runThreadAction(QPointer<MacThreadModel> model, ThreadOperation operation);
