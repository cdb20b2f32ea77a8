#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>

#include <functional>

class QPainter;

// A still drawing of a whole widget kept as an image of its device pixels, so that a repaint of
// part of the widget (under a moving light, say) copies pixels instead of filling and stroking
// paths. The owner forgets it when what it draws from changes; a new size or pixel ratio makes it
// anew by itself.
class MacCachedLayer {
public:
    // Qt hands a blend of more than 95 rows to its worker threads, which costs more than it saves
    // on a widget's repaint: blends of this many rows stay on the painting thread.
    static constexpr int SliceRows = 90;

    // Draws the layer in the widget's coordinates onto a clear image.
    using Draw = std::function<void(QPainter&)>;

    // Draws `area` (widget coordinates) of the layer of a widget of `size` at `ratio`, made first
    // when forgotten or of another size or ratio.
    void paint(QPainter& painter, const QRegion& area, QSize size, qreal ratio, const Draw& draw);
    void forget() { m_image = QImage(); }
    // The layer as made last; null before the first paint and after forget().
    const QImage& image() const { return m_image; }

    // Draws `area` (widget coordinates) of `image`, which covers the widget from its origin, in
    // slices of SliceRows.
    static void blit(QPainter& painter, const QRegion& area, const QImage& image);

private:
    QImage m_image;
};
