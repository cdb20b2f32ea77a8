#include "design/MacPanelBackdrop.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassFrost.h"
#include "design/MacGlassTokens.h"
#include "design/MacMotion.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int FocusFadeMilliseconds = 180;
constexpr int GlassThemeFadeMilliseconds = 320;

// A glass opacity below 0 or not a number counts as none at all.
bool unusable(double opacity)
{
    return !(opacity >= 0);
}

QColor tintColour(std::optional<MacGlassTheme> glassTheme, MacDrawingAppearance appearance)
{
    return glassTheme ? QColor(MacGlassTokens::of(*glassTheme).tint) : MacPalette::surface.resolve(appearance);
}

double between(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

QColor between(const QColor& from, const QColor& to, double progress)
{
    return QColor::fromRgbF(float(between(from.redF(), to.redF(), progress)),
                            float(between(from.greenF(), to.greenF(), progress)),
                            float(between(from.blueF(), to.blueF(), progress)),
                            float(between(from.alphaF(), to.alphaF(), progress)));
}

MacPanelEdgeMask::Image tinted(const MacPanelEdgeMask::Image& mask, const QColor& colour)
{
    MacPanelEdgeMask::Image result = mask;
    QPainter painter(&result.image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), result.image.deviceIndependentSize()), colour);
    return result;
}

}  // namespace

MacPanelBackdrop::Look MacPanelBackdrop::look(MacGlassLevel level, bool focused, bool materialOff,
                                              std::optional<MacGlassTheme> glassTheme,
                                              MacDrawingAppearance appearance, bool opaqueWindow)
{
    Look result{.frost = false, .frostAlpha = 0, .tint = tintColour(glassTheme, appearance), .tintOpacity = 1};
    const std::optional<double> opacity = level.glassOpacity();
    if (!opacity || opaqueWindow)
        return result;
    const double o = *opacity;
    const double clamped = unusable(o) ? 0 : std::min(o, 1.0);
    result.frost = !materialOff;
    result.frostAlpha = focused ? clamped * 0.42 + 0.48 : clamped * 0.24 + 0.14;
    if (unusable(o))
        result.tintOpacity = focused ? 0.24 : 0.04;
    else if (o >= 1)
        result.tintOpacity = 1;
    else
        result.tintOpacity = focused ? std::min(o * 0.76 + 0.24, 1.0) : o * 0.42 + 0.04;
    return result;
}

MacPanelBackdrop::MacPanelBackdrop(BlurBehind* blurBehind, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (blurBehind)
        m_frost = std::make_unique<MacGlassFrost>(*blurBehind, *this);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] {
        m_layer.forget();
        update();
    });
    m_to = m_from = look(m_level, m_focused, m_materialOff, m_glassTheme, m_appearance, m_opaqueWindow);
    MacEnvironment::observe(this, [this] { readEnvironment(); });
}

MacPanelBackdrop::~MacPanelBackdrop() = default;

void MacPanelBackdrop::setLevel(MacGlassLevel level)
{
    if (m_level == level)
        return;
    m_level = level;
    restyle(Change::jump);
}

void MacPanelBackdrop::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    m_mask.reset();
    m_tintedMask.reset();
    restyle(Change::jump);
}

void MacPanelBackdrop::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    restyle(Change::focus);
}

MacPanelBackdrop::Look MacPanelBackdrop::shownLook() const
{
    if (m_fade.state() != QAbstractAnimation::Running)
        return m_to;
    const double progress = m_fade.currentValue().toDouble();
    return {m_to.frost, between(m_from.frostAlpha, m_to.frostAlpha, progress), between(m_from.tint, m_to.tint, progress),
            between(m_from.tintOpacity, m_to.tintOpacity, progress)};
}

void MacPanelBackdrop::readEnvironment()
{
    using namespace MacEnvironment;
    const auto glassTheme = value<MacGlassThemeKey>(this);
    const Change change = glassTheme != m_glassTheme ? Change::glassTheme : Change::jump;
    m_glassTheme = glassTheme;
    m_materialOff = value<MacMaterialOffKey>(this);
    m_opaqueWindow = value<MacOpaqueWindowKey>(this);
    m_lowResource = value<MacLowResourceKey>(this);
    m_appearance = MacDrawingAppearance::of(this);
    restyle(change);
}

void MacPanelBackdrop::restyle(Change change)
{
    const Look target = look(m_level, m_focused, m_materialOff, m_glassTheme, m_appearance, m_opaqueWindow);
    if (target != m_to) {
        m_from = shownLook();
        m_to = target;
        m_fade.stop();
        if (change != Change::jump && !m_lowResource && isVisible()) {
            const bool focus = change == Change::focus;
            m_fade.setDuration(focus ? FocusFadeMilliseconds : GlassThemeFadeMilliseconds);
            m_fade.setEasingCurve(focus ? MacMotion::easeOut() : MacMotion::easeInOut());
            m_fade.start();
        }
    }
    updateFrost();
    m_layer.forget();
    update();
}

void MacPanelBackdrop::updateFrost()
{
    if (!m_frost)
        return;
    if (m_to.frost && isVisible())
        m_frost->show(m_to.frostAlpha, m_cornerRadius);
    else
        m_frost->hide();
}

void MacPanelBackdrop::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_layer.paint(painter, event->region(), size(), devicePixelRatioF(),
                  [this](QPainter& layer) { drawBody(layer, shownLook()); });
}

void MacPanelBackdrop::drawBody(QPainter& painter, const Look& shown)
{
    if (m_opaqueWindow) {
        // Nothing may stay clear: the window's outline cuts the corners.
        painter.fillRect(rect(), shown.tint);
        return;
    }
    if (!m_mask)
        m_mask = MacPanelEdgeMask::maskImage(m_cornerRadius);
    if (!m_mask)
        return;
    if (!m_tintedMask || m_tintedColour != shown.tint) {
        m_tintedMask = tinted(*m_mask, shown.tint);
        m_tintedColour = shown.tint;
    }
    painter.setOpacity(shown.tintOpacity);
    MacPanelEdgeMask::drawNinePart(painter, rect(), *m_tintedMask);
}

void MacPanelBackdrop::resizeEvent(QResizeEvent*)
{
    updateFrost();
}

void MacPanelBackdrop::moveEvent(QMoveEvent*)
{
    updateFrost();
}

void MacPanelBackdrop::hideEvent(QHideEvent*)
{
    updateFrost();
}
