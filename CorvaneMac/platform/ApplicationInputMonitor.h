#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Reports the user's hand on the application: a mouse button pressed or released (any button), a
// key pressed, a touch or touchpad gesture beginning, in any of the application's own windows.
// Every event goes on to its target unchanged. The report may destroy the monitor. Main thread
// only.
class ApplicationInputMonitor final : public QObject {
    Q_OBJECT

public:
    // None when there is no application to watch.
    static std::unique_ptr<ApplicationInputMonitor> install(std::function<void()> onInput);
    // The same for only the events `picks` chooses.
    static std::unique_ptr<ApplicationInputMonitor> install(std::function<bool(const QEvent&)> picks,
                                                            std::function<void()> onInput);
    ~ApplicationInputMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ApplicationInputMonitor(std::function<bool(const QEvent&)> picks, std::function<void()> onInput);

    std::function<bool(const QEvent&)> m_picks;
    std::function<void()> m_onInput;
};
