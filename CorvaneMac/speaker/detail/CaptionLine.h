#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

// One line of the caption area: its text wrapped in the area font, with extra leading between
// wrapped rows and padding round it, drawn in its ink at an opacity of its own, over the glass
// text shadow where the glass is thin. It draws these itself rather than through graphics
// effects, because the area fades its edges with one and Qt does not nest them. An ink change
// can fade over the views' standard timing. Screen readers read it as static text.
class CaptionLine final : public QWidget {
    Q_OBJECT

public:
    struct Style {
        QFont font;
        qreal leading = 0;  // added between wrapped rows
        QMarginsF padding;

        friend bool operator==(const Style&, const Style&) = default;
    };

    explicit CaptionLine(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // An empty text keeps the line's height: it is drawn as one space.
    void setText(const QString& text);
    const Style& style() const { return m_style; }
    void setStyle(const Style& style);
    // The ink now, or faded to over the standard timing when animated.
    void setInk(const QColor& ink, bool animated);
    QColor ink() const { return m_ink; }
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);
    // The glass text shadow: its strength (0: none) and the surface colour it glows in.
    void setShadow(qreal opacity, const QColor& colour);
    qreal shadowOpacity() const { return m_shadowOpacity; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out for a width, kept until the text, style or width change.
    const QTextLayout& layoutFor(int width) const;
    // The text and its shadow drawn for the current size, ink and shadow colour.
    void makeLayers();

    QString m_text;
    Style m_style;
    QColor m_ink;
    qreal m_opacity = 1;
    qreal m_shadowOpacity = 0;
    QColor m_shadowColour;
    QVariantAnimation m_inkFade;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
    struct Layers {
        QSize size;
        qreal ratio = 0;
        QColor ink;
        QColor shadowColour;
        QImage text;
        QImage shadow;
    } m_layers;
};
