#include "panelroot/detail/MacStatusPill.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacSymbol.h"

#include <QPainter>

namespace {

constexpr qreal FontPoints = 10;
constexpr qreal HorizontalPadding = 8;
constexpr qreal VerticalPadding = 4;
constexpr qreal IconGap = 4;

const MacPaletteColour& inkOf(int level)
{
    return level == 0 ? MacPalette::success : level == 1 ? MacPalette::warning : MacPalette::danger;
}

const MacPaletteColour& washOf(int level)
{
    return level == 0 ? MacPalette::successWash : level == 1 ? MacPalette::warningWash : MacPalette::dangerWash;
}

}  // namespace

MacStatusPill::MacStatusPill(bool interactive, QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

void MacStatusPill::setStatus(const MacHubStatusLine& status)
{
    if (m_status == status)
        return;
    m_status = status;
    setText(status.text);
    updateGeometry();
    update();
}

QColor MacStatusPill::ink() const
{
    return m_environment.colour(inkOf(m_status.level));
}

QFont MacStatusPill::font() const
{
    return m_environment.font(FontPoints, QFont::DemiBold);
}

QSize MacStatusPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal width = metrics.height() + IconGap + metrics.horizontalAdvance(m_status.text)
        + 2 * m_environment.scaled(HorizontalPadding);
    const qreal height = metrics.height() + 2 * m_environment.scaled(VerticalPadding);
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

void MacStatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillCapsule(painter, rect(), m_environment.colour(washOf(m_status.level)));
    const QFontMetricsF metrics(font());
    const qreal side = metrics.ascent();
    const QRectF content = QRectF(rect()).adjusted(m_environment.scaled(HorizontalPadding), 0,
                                                   -m_environment.scaled(HorizontalPadding), 0);
    const QRectF icon(content.left(), content.center().y() - side / 2, side, side);
    painter.drawPixmap(icon, macTintedSymbol(m_status.symbol, ink(), side, devicePixelRatioF()), QRectF());
    painter.setFont(font());
    painter.setPen(ink());
    painter.drawText(content.adjusted(side + IconGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     m_status.text);
    if (MacFocusRing::shows(*this))
        ControlPainting::strokeCapsuleInside(painter, rect(), m_environment.colour(m_environment.theme.swatches.focus),
                                             ControlPainting::FocusRingWidth);
}
