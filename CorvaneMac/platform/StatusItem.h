#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// The application's item in the desktop's status area (the system tray). An item without a tray
// to show it in is not visible. Main thread only.
class StatusItem : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~StatusItem() override = default;

    // A tray exists and the item is shown in it.
    virtual bool visible() const = 0;
    virtual void show() = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The item's rectangle in screen coordinates, when the tray tells it.
    virtual std::optional<QRect> geometry() const = 0;
    // Where the pointer was in screen coordinates when the item was last clicked; none before the
    // first click. Trays that keep the item's place to themselves leave only this to go by.
    virtual std::optional<QPoint> activationPoint() const = 0;
    // Whether the tray behind the item is dark; none when the tray does not tell.
    virtual std::optional<bool> darkBackground() const = 0;

Q_SIGNALS:
    // A primary click.
    void pressed();
    // A secondary click: the user asks for the menu.
    void menuRequested();
};
