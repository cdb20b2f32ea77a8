#include "platform/ApplicationInputMonitor.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>

namespace {

bool isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        return true;
    case QEvent::NativeGesture:
        return static_cast<const QNativeGestureEvent&>(event).gestureType() == Qt::BeginNativeGesture;
    default:
        return false;
    }
}

}  // namespace

std::unique_ptr<ApplicationInputMonitor> ApplicationInputMonitor::install(std::function<void()> onInput)
{
    return install(isUserInput, std::move(onInput));
}

std::unique_ptr<ApplicationInputMonitor> ApplicationInputMonitor::install(std::function<bool(const QEvent&)> picks,
                                                                          std::function<void()> onInput)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<ApplicationInputMonitor>(new ApplicationInputMonitor(std::move(picks), std::move(onInput)));
}

ApplicationInputMonitor::ApplicationInputMonitor(std::function<bool(const QEvent&)> picks,
                                                 std::function<void()> onInput)
    : m_picks(std::move(picks))
    , m_onInput(std::move(onInput))
{
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationInputMonitor::~ApplicationInputMonitor()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ApplicationInputMonitor::eventFilter(QObject*, QEvent* event)
{
    if (!m_picks(*event))
        return false;
    // The report may destroy this monitor: nothing of it is touched afterwards.
    const std::function<void()> report = m_onInput;
    report();
    return false;
}
