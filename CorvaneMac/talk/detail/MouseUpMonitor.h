#pragma once

#include <QObject>

#include <functional>

// Watches the application's own windows for the next release of the left mouse button and reports
// it once; the event goes on to its target unchanged. The report may destroy the monitor. Main
// thread only.
class MouseUpMonitor final : public QObject {
    Q_OBJECT

public:
    explicit MouseUpMonitor(std::function<void()> onRelease);
    ~MouseUpMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onRelease;
};
