#pragma once

#include "design/MacControlState.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>

// The small painted parts the thread's content rows are built from. Each keeps what it shows in
// setters that repaint only on change, resolves its colours and fonts when its environment changes,
// and paints from that cache.

// A colour as a rule of the environment: a palette colour or a theme swatch at an opacity.
using RowInk = std::function<QColor(const MacControlEnvironment&)>;
RowInk paletteInk(const MacPaletteColour& colour, qreal opacity = 1);
RowInk noInk();
// One colour on solid surfaces and another on glass, each at its opacity.
RowInk surfaceInk(const MacPaletteColour& solid, qreal solidOpacity, const MacPaletteColour& glass, qreal glassOpacity);

// The font of a row text: points before the UI scale, a weight, and the fixed-pitch design.
struct RowFont {
    qreal points = 12;
    QFont::Weight weight = QFont::Normal;
    bool monospaced = false;

    bool operator==(const RowFont&) const = default;
    QFont resolve(const MacControlEnvironment& environment) const;
};

// One of our symbols the size of a font of `points`, tinted, optionally turned. Screen readers pass
// over it unless it has an accessible name.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& name, qreal points, RowInk ink, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    const QString& symbol() const { return m_name; }
    void setInk(RowInk ink);
    const QColor& colour() const { return m_colour; }
    void setRotation(qreal degrees);
    qreal rotation() const { return m_rotation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_name;
    qreal m_points;
    RowInk m_ink;
    qreal m_rotation = 0;
    qreal m_side = 0;
    QColor m_colour;
    QPixmap m_pixmap;
};

// Text in one font and colour: one line cut at its tail or middle, or wrapped onto at most
// `lines` lines (0: any number). Screen readers read it as static text.
class TextView final : public QWidget {
    Q_OBJECT

public:
    TextView(RowFont font, RowInk ink, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setInk(RowInk ink);
    const QColor& colour() const { return m_colour; }
    void setRowFont(RowFont font);
    // Wraps onto at most `lines` lines; 1 keeps one line cut by `elide`.
    void setLines(int lines, Qt::TextElideMode elide = Qt::ElideRight);

    bool hasHeightForWidth() const override { return m_lines != 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    int lineCap(int height) const;

    QString m_text;
    RowFont m_rowFont;
    RowInk m_ink;
    int m_lines = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    QFont m_font;
    QColor m_colour;
};

// A status dot: a circle of `diameter` points, optionally ringed by a 0.8-point inner stroke, and
// optionally on a wider halo disc; hidden from accessibility.
class DotView final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        qreal diameter = 6;
        RowInk fill = noInk();
        RowInk ring = noInk();
        qreal haloDiameter = 0;  // none when 0
        RowInk halo = noInk();
    };

    explicit DotView(Look look, QWidget* parent = nullptr);

    void setLook(Look look);
    const QColor& fillColour() const { return m_fill; }
    const QColor& ringColour() const { return m_ring; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Look m_look;
    qreal m_scale = 1;
    QColor m_fill;
    QColor m_ring;
    QColor m_halo;
};

// A 1-point line across the width, inset at both ends (points, at the UI scale).
class HairlineView final : public QWidget {
    Q_OBJECT

public:
    HairlineView(RowInk ink, qreal leadingInset, qreal trailingInset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RowInk m_ink;
    qreal m_leading;
    qreal m_trailing;
    qreal m_scale = 1;
    QColor m_colour;
};

// How a row part's background is shaped: a capsule, a rounded rectangle, or a message bubble whose
// bottom corner on the sender's side is tighter.
struct RowShape {
    enum class Kind { capsule, rounded, bubble };
    Kind kind = Kind::rounded;
    qreal radius = 0;
    qreal senderRadius = 0;
    bool senderOnRight = false;

    bool operator==(const RowShape&) const = default;
    QPainterPath path(const QRectF& rect) const;
    static RowShape capsule() { return {Kind::capsule}; }
    static RowShape rounded(qreal radius) { return {Kind::rounded, radius}; }
};

// The background of a row part: a fill and a 1-point border inside the shape, at the UI scale.
struct RowSurface {
    RowShape shape;
    RowInk fill = noInk();
    RowInk border = noInk();
    RowInk hoverFill = noInk();  // over the fill while the pointer is over a button
};

// The painted fill and border of a RowSurface, resolved for an environment.
struct PaintedSurface {
    RowShape shape;
    qreal scale = 1;
    QColor fill;
    QColor border;
    QColor hoverFill;

    void resolve(const RowSurface& surface, const MacControlEnvironment& environment);
    void paint(QPainter& painter, const QRectF& rect, bool hovering) const;
};

// A container drawn on a surface; its children are laid out by its layout.
class SurfaceBox : public QWidget {
    Q_OBJECT

public:
    explicit SurfaceBox(RowSurface surface, QWidget* parent = nullptr);

    void setSurface(RowSurface surface);
    const PaintedSurface& painted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    RowSurface m_surface;
    PaintedSurface m_painted;
};

// A plain button whose label is the widgets of its layout (they take no clicks); drawn on its
// surface, with the hover fill while the pointer is over it. A row that cannot act is no button:
// it takes no clicks and screen readers read it as a group of its children.
class RowButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit RowButton(RowSurface surface, QWidget* parent = nullptr);

    void setSurface(RowSurface surface);
    void setActs(bool acts);
    bool acts() const { return m_acts; }
    bool isHovering() const { return m_hovering; }
    // Makes a child part of the label: clicks on it reach the button.
    template <typename Widget>
    Widget* labelPart(Widget* widget)
    {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        return widget;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refresh();
    void setHovering(bool hovering);

    RowSurface m_surface;
    PaintedSurface m_painted;
    bool m_acts = true;
    bool m_hovering = false;
};

// Sets a layout's margins and spacing in points at the UI scale.
void setRowMetrics(QLayout* layout, const MacControlEnvironment& environment, qreal horizontal, qreal vertical,
                   qreal spacing);
