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
//
// Its text comes from another program and may be a long run without a break: such a run wraps
// anywhere, like a word too long for a row, and is laid out in one pass. Only the part of the
// line in view is drawn, and its shadow is made for that part alone, whatever the ink; a line
// out of view lets go of both and keeps only its height.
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

    // Lets go of the laid out text and the shadow, keeping the height: for a line out of view.
    void releaseDrawing();
    // What it keeps for drawing now, for tests: whether the text is laid out, and the shadow's
    // part of the line (empty: none).
    bool holdsLayout() const { return m_layout != nullptr; }
    QRect shadowArea() const { return m_shadow.area; }
    const QImage& shadowImage() const { return m_shadow.image; }

    // The text with a break opportunity between every two characters of each run longer than
    // longestRun characters that has none (characters are grapheme clusters): Qt looks for the
    // end of a run at every row it wraps, which for one long run takes time that grows with the
    // square of its length. The break is a zero width space, which draws nothing.
    static QString breakableText(const QString& text, qsizetype longestRun);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text laid out for a width, kept until the text, style or width change.
    const QTextLayout& layoutFor(int width) const;
    // Drops what was laid out or drawn for the text, style or width before.
    void forgetDrawing();
    // The shadow of the part of the line around `exposed` and in view, kept until it no longer
    // covers what is exposed, or the text, size or shadow colour change.
    void makeShadow(const QRect& exposed);
    int shadowReach() const;

    QString m_text;
    Style m_style;
    QColor m_ink;
    qreal m_opacity = 1;
    qreal m_shadowOpacity = 0;
    QColor m_shadowColour;
    QVariantAnimation m_inkFade;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
    // The height of the text laid out at a width, kept after the layout goes.
    mutable int m_measuredWidth = -1;
    mutable qreal m_measuredHeight = 0;
    // The shadow of the text in an opaque ink: an ink's alpha only scales it, so it is drawn at
    // the ink's alpha, and an ink change never makes it anew.
    struct Shadow {
        QRect area;   // the part of the line it was made for
        QRect exact;  // the part where it is whole: away from the area's edges inside the line
        qreal ratio = 0;
        QColor colour;
        QImage image;
    } m_shadow;
};
