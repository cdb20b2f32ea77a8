#pragma once

#include <QColor>
#include <QProxyStyle>

#include <optional>

// The ink the scroll bars below a provider draw their handle in, for surfaces that keep their own
// ink whatever the colour scheme (the user's bubble, the lightbox); none takes the scheme's ink.
struct MacScrollBarInkKey {
    using Value = std::optional<QColor>;
    static constexpr const char* name = "MacScrollBarInkKey";
    static Value defaultValue() { return std::nullopt; }
};

// The application's style: the desktop's, except that every scroll bar is a thin rounded handle on
// nothing, in the ink of the environment the bar sees (scheme, glass, increased contrast), the
// corner between two bars is left clear, and every pop-up (a menu, a drop-down list, a tooltip)
// wears the menu colours of the environment it opens from, as it opens. Installed once for the
// application; bars repaint when their environment changes.
class MacScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // How thick every scroll bar is; views that make room for a bar count on it.
    static constexpr int Thickness = 7;

    // The colour of the handle of a bar in the environment `bar` sees.
    static QColor handleColour(const QWidget* bar);
    // A menu, a drop-down list's window or a tooltip.
    static bool isPopUp(const QWidget* widget);
    // A pop-up whose owner dresses it for an appearance of its own (the status menu follows the
    // desktop's, not the panel's): the style leaves its colours alone.
    static void keepOwnColours(QWidget* popUp);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    // Unhides the other polish overloads.
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void dressPopUp(QWidget* popUp);
};
