#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>

// An attachment image as a plain button: the image fitted (never cropped) into at most
// MaximumSize, clipped to a rounded rectangle that is also its hit area, with an outline and,
// while the pointer is over it, an expand badge in the bottom-trailing corner. The keyboard reaches
// it with Tab.
class AttachmentImageButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize MaximumSize{260, 190};
    static constexpr qreal CornerRadius = 9;

    explicit AttachmentImageButton(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // The outline's colour and the focus ring's.
    void setColours(const QColor& outline, const QColor& focus);
    bool isHovering() const { return m_hovering; }
    // The image's place in a button of this size.
    QRectF imageRect(const QSize& size) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    // The image fitted into a box of at most width × MaximumSize.height().
    QSizeF fittedSize(qreal width) const;
    void setHovering(bool hovering);

    QImage m_image;
    QColor m_outline;
    QColor m_focus;
    bool m_hovering = false;
    QPixmap m_shown;  // the image scaled for the button's size and screen
    QPixmap m_badge;
};
