#include "panelroot/detail/PanelChrome.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPalette.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal ScrimDark = 0.6;
constexpr qreal ScrimLight = 0.4;

}  // namespace

PanelHairline::PanelHairline(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"panel-hairline"_s);
    setFixedHeight(1);
    MacEnvironment::observe(this, [this] { m_colour = MacPalette::separator.resolve(this); });
}

void PanelHairline::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
}

void PanelHairline::paintEvent(QPaintEvent*)
{
    if (m_shown)
        QPainter(this).fillRect(rect(), m_colour);
}

PanelScrim::PanelScrim(QWidget* parent)
    : QWidget(parent)
{
    registerAccessibleInterface<PanelScrim, HiddenAccessible>();
    setObjectName(u"panel-scrim"_s);
    MacEnvironment::observe(this, [this] {
        const MacDrawingAppearance appearance = MacDrawingAppearance::of(this);
        m_colour = withOpacity(MacPalette::scrim.resolve(appearance),
                               appearance.scheme == ColourScheme::dark ? ScrimDark : ScrimLight);
    });
}

void PanelScrim::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_colour);
}
