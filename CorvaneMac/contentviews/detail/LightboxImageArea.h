#pragma once

#include <QImage>
#include <QPixmap>
#include <QScrollArea>

class LightboxImageArea;

// The scrolled content of the lightbox: the image, stretched to its place, on nothing.
class LightboxImageContent final : public QWidget {
    Q_OBJECT

public:
    LightboxImageContent(const QImage& image, LightboxImageArea* area);

    // Where the image is drawn.
    void setImageRect(const QRectF& rect);
    const QRectF& imageRect() const { return m_imageRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    LightboxImageArea* m_area;
    QImage m_image;
    QRectF m_imageRect;
    QPixmap m_shown;  // the image at its drawn size, for the screen in use
    bool m_pressedOnBackdrop = false;
};

// Where the lightbox shows its image: for an area of W × H points the image is fitted, keeping its
// aspect ratio, into a box of max(W − 24, 40) × zoom by max(H − 24, 40) × zoom, centred in it, with
// 12 points around the box. At zoom 1 the image fits without scrolling; above it the area scrolls
// both ways and shows its scroll bars. A click beside the image counts as a click on the backdrop.
class LightboxImageArea final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int Padding = 12;
    static constexpr qreal MinimumBox = 40;

    explicit LightboxImageArea(const QImage& image, QWidget* parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // The box the image is fitted into, and the image's place in the scrolled content.
    QSizeF boxSize() const;
    QRectF imageRect() const { return m_content->imageRect(); }
    bool showsScrollIndicators() const;
    LightboxImageContent* content() const { return m_content; }

Q_SIGNALS:
    void backdropClicked();
    void imageDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the content for the area and the zoom, keeping the middle of what was in view there.
    void place();

    QSize m_imageSize;
    double m_zoom = 1;
    LightboxImageContent* m_content = nullptr;
};
