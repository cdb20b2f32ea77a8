#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

// The spots of a pinned floating panel that still take clicks: a left press and release inside one
// runs its action once; a press dragged out and released elsewhere runs nothing. It watches the
// window's native window ahead of the widgets inside, so the content underneath never sees those
// clicks, and shows the pointing hand while it has spots. The window's input shape, which its owner
// sets, decides where the pointer reaches the window at all. Main thread only.
class MacFloatingHotspots final : public QObject {
    Q_OBJECT

public:
    struct Spot {
        // In the window's coordinates, origin at the top left.
        QRectF rect;
        std::function<void()> action;
    };

    // `window` must outlive the hotspots.
    explicit MacFloatingHotspots(QWidget& window, QObject* parent = nullptr);

    // None: every click goes to the window's widgets again.
    void setSpots(QList<Spot> spots);
    const QList<Spot>& spots() const { return m_spots; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<qsizetype> spotAt(QPointF point) const;

    QWidget& m_window;
    QPointer<QObject> m_watched;
    QList<Spot> m_spots;
    // The spot a press began on, until its release.
    std::optional<qsizetype> m_pressed;
};
