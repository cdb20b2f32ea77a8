#pragma once

#include "platform/StatusItem.h"

#include <QIcon>
#include <QStringList>

// A status item that keeps what it was given and counts how often, so tests can tell whether the
// item was touched; tests fire clicks through its signals.
class FakeStatusItem final : public StatusItem {
    Q_OBJECT

public:
    using StatusItem::StatusItem;

    bool visible() const override { return trayAvailable && shown; }
    void show() override { shown = true; }
    void setIcon(const QIcon& value) override
    {
        icon = value;
        ++iconChanges;
    }
    void setToolTip(const QString& text) override { toolTips.append(text); }
    std::optional<QRect> geometry() const override { return rect; }
    std::optional<QPoint> activationPoint() const override { return clickedAt; }
    std::optional<bool> darkBackground() const override { return darkTray; }

    bool trayAvailable = true;
    bool shown = false;
    QIcon icon;
    int iconChanges = 0;
    QStringList toolTips;
    std::optional<QRect> rect;
    std::optional<QPoint> clickedAt;
    std::optional<bool> darkTray;
};
