#pragma once

#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>

class QWidget;

// Keeps the panel's clickable rectangles current: while watching, any view below the root that
// marks itself interactive, moves, resizes, shows or hides makes it collect them again on the next
// event-loop turn, and report them when they changed.
class PanelRegions final : public QObject {
    Q_OBJECT

public:
    using Collect = std::function<QList<QRectF>()>;
    using Report = std::function<void(const QList<QRectF>&)>;

    PanelRegions(QWidget& root, Collect collect, Report report);

    void setWatching(bool watching);
    // Collects again on the next turn; several requests collect once.
    void schedule();
    const QList<QRectF>& reported() const { return m_reported; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void collectNow();

    QWidget& m_root;
    Collect m_collect;
    Report m_report;
    QList<QRectF> m_reported;
    bool m_scheduled = false;
};
