#include "design/MacScrollBarStyle.h"

#include "design/ControlPainting.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacMenuPalette.h"
#include "design/MacPalette.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The shortest a handle gets, however long the content.
constexpr int SliderMinimum = 24;
// The clear margin around the handle inside the bar.
constexpr qreal HandleInset = 1;

// How strongly the handle shows: more on glass, where the backdrop shows through, and more again
// under increased contrast.
qreal handleOpacity(bool glass, bool increasedContrast)
{
    if (increasedContrast)
        return 0.7;
    return glass ? 0.45 : 0.35;
}

struct SliderSpan {
    int start = 0;
    int length = 0;
};

// Where the slider lies along a bar `length` pixels long that has no arrow buttons.
SliderSpan sliderSpan(const QStyleOptionSlider& bar, int length)
{
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int span = length;
    if (range > 0) {
        span = int(qint64(length) * bar.pageStep / (range + bar.pageStep));
        span = std::clamp(span, std::min(SliderMinimum, length), length);
    }
    return {QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - span,
                                            bar.upsideDown),
            span};
}

// The part of a bar given as a span along it, across its whole thickness.
QRect along(const QStyleOptionSlider& bar, int start, int length)
{
    const QRect& whole = bar.rect;
    if (bar.orientation == Qt::Vertical)
        return {whole.x(), whole.y() + start, whole.width(), length};
    return QStyle::visualRect(bar.direction, whole, QRect(whole.x() + start, whole.y(), length, whole.height()));
}

QRect scrollBarPart(const QStyleOptionSlider& bar, QStyle::SubControl part)
{
    const int length = bar.orientation == Qt::Vertical ? bar.rect.height() : bar.rect.width();
    const SliderSpan slider = sliderSpan(bar, length);
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        return bar.rect;
    case QStyle::SC_ScrollBarSlider:
        return along(bar, slider.start, slider.length);
    case QStyle::SC_ScrollBarSubPage:
        return along(bar, 0, slider.start);
    case QStyle::SC_ScrollBarAddPage:
        return along(bar, slider.start + slider.length, length - slider.start - slider.length);
    default:
        return {};  // no arrow buttons
    }
}

}  // namespace

QColor MacScrollBarStyle::handleColour(const QWidget* bar)
{
    const MacDrawingAppearance appearance = MacDrawingAppearance::of(bar);
    const std::optional<QColor> own = MacEnvironment::value<MacScrollBarInkKey>(bar);
    const QColor ink = own ? *own : MacPalette::ink.resolve(appearance);
    return withOpacity(ink, handleOpacity(MacEnvironment::value<MacGlassKey>(bar).isGlass(),
                                          appearance.increasedContrast));
}

int MacScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return Thickness;
    if (metric == PM_ScrollBarSliderMin)
        return SliderMinimum;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect MacScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                        const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    return scrollBarPart(*bar, part);
}

void MacScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum == bar->minimum)
        return;  // nothing to scroll: no handle
    const QRectF handle =
        QRectF(scrollBarPart(*bar, SC_ScrollBarSlider)).adjusted(HandleInset, HandleInset, -HandleInset, -HandleInset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillCapsule(*painter, handle, handleColour(widget));
    painter->restore();
}

void MacScrollBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const
{
    // The corner between two bars shows what lies behind it, as the bars do.
    if (element == PE_PanelScrollAreaCorner)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool MacScrollBarStyle::isPopUp(const QWidget* widget)
{
    // A drop-down list opens in a window of the desktop's own class, as a tooltip does.
    return qobject_cast<const QMenu*>(widget) || widget->inherits("QComboBoxPrivateContainer")
        || widget->inherits("QTipLabel");
}

void MacScrollBarStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Installing twice keeps one filter.
    if (qobject_cast<QScrollBar*>(widget) || isPopUp(widget))
        widget->installEventFilter(this);
    if (isPopUp(widget))
        dressPopUp(widget);
}

void MacScrollBarStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QScrollBar*>(widget) || isPopUp(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

namespace {
constexpr const char* OwnColoursProperty = "macOwnColours";
}

void MacScrollBarStyle::keepOwnColours(QWidget* popUp)
{
    popUp->setProperty(OwnColoursProperty, true);
}

void MacScrollBarStyle::dressPopUp(QWidget* popUp)
{
    if (popUp->property(OwnColoursProperty).toBool())
        return;
    const MacControlEnvironment environment = MacControlEnvironment::of(popUp);
    const QPalette colours = macMenuPalette(environment.theme, environment.appearance);
    popUp->setPalette(colours);
    // A drop-down list's items are drawn in its view's own colours, over the desktop's menu
    // colours, never in those the view inherits.
    for (QAbstractItemView* list : popUp->findChildren<QAbstractItemView*>())
        list->setPalette(colours);
}

bool MacScrollBarStyle::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = static_cast<QWidget*>(watched);
    if (isPopUp(widget)) {
        // Dressed again each time it opens, from where it opens: a combo box gives its list the
        // desktop's menu colours whenever its own colours change.
        if (MacEnvironment::mayChange(*event))
            dressPopUp(widget);
    } else if (event->type() == MacEnvironment::ChangeEvent::eventType()) {
        // The handle's colour comes from the environment, which changed around the bar.
        widget->update();
    }
    return QProxyStyle::eventFilter(watched, event);
}
