#pragma once

#include "platform/StatusItem.h"

class QSystemTrayIcon;

// The status item as a system-tray icon: embedded in an X11 tray, which tells where it is, or
// registered with a StatusNotifier host, which does not. Its menu is popped up by the caller on
// menuRequested, so that the caller decides whether a menu opens at all.
class TrayStatusItem final : public StatusItem {
    Q_OBJECT

public:
    explicit TrayStatusItem(QObject* parent = nullptr);
    ~TrayStatusItem() override;

    bool visible() const override;
    void show() override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    std::optional<QRect> geometry() const override;
    std::optional<QPoint> activationPoint() const override { return m_activationPoint; }
    std::optional<bool> darkBackground() const override;

private:
    void keepToolTipPlain();
    QSystemTrayIcon* m_icon;
    std::optional<QPoint> m_activationPoint;
};
