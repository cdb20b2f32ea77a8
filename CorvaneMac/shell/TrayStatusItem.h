#pragma once

#include "platform/StatusItem.h"

class QSystemTrayIcon;

// The status item as a system-tray icon. Its menu is popped up by the caller on menuRequested, so
// that the caller decides whether a menu opens at all.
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

private:
    QSystemTrayIcon* m_icon;
};
