/*
 * Draws the heading of a disclosure and keeps it in step with an open flag held outside it. A
 * click toggles the flag, the flag announces the change, and the header answers by updating its
 * accessible value and repainting, so a setOpen() from elsewhere has the same effect as a click.
 * sizeHint() and paintEvent() share fonts and spacings and must be changed together, or the text
 * no longer fits its room.
 */
#include "voices/MacDisclosureHeader.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/VoiceButtonAccessible.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal ChevronPoints = 10;
constexpr qreal Spacing = 6;
constexpr qreal LineSpacing = 2;

}  // namespace

MacDisclosureFlag::MacDisclosureFlag(bool open, QObject* parent)
    : QObject(parent)
    , m_open(open)
{
}

void MacDisclosureFlag::setOpen(bool open)
{
    // Also ends a loop in which a slot of openChanged sets the same value again.
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged(open);
}

MacDisclosureHeader::MacDisclosureHeader(const QString& title, MacDisclosureFlag* flag, const QString& identifier,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , m_flag(flag)
{
    registerAccessibleInterface<MacDisclosureHeader, VoiceButtonAccessible>();
    setText(title);
    setAccessibleName(title);
    setObjectName(identifier);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The flag is used here and read again in painting without a null check, so it must be given
    // and must outlive the header.
    connect(this, &QAbstractButton::clicked, m_flag, &MacDisclosureFlag::toggle);
    connect(m_flag, &MacDisclosureFlag::openChanged, this, &MacDisclosureHeader::refreshFlag);
    // Painting takes its colours from this copy, so it is taken again when the environment
    // changes.
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
    // openChanged tells of changes only, so the starting value is set here.
    refreshFlag();
}

void MacDisclosureHeader::refreshFlag()
{
    VoiceButtonAccessible::setValue(this, m_flag->isOpen() ? localized("Expanded") : localized("Collapsed"));
    update();
}

void MacDisclosureHeader::setSubtitle(const std::optional<QString>& subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    // A subtitle that comes or goes changes the height by a line; one replaced by text of equal
    // size still needs the repaint.
    updateGeometry();
    update();
}

QSize MacDisclosureHeader::sizeHint() const
{
    const QFontMetricsF title(VoiceTextStyles::bodySemibold());
    qreal height = title.height();
    qreal width = title.horizontalAdvance(text());
    if (m_subtitle) {
        const QFontMetricsF subtitle(VoiceTextStyles::callout());
        height += LineSpacing + subtitle.height();
        width = std::max(width, subtitle.horizontalAdvance(*m_subtitle));
    }
    // A title 80 wide and 16 high over a subtitle 120 wide and 14 high gives 10 + 6 + 120 = 136 by
    // 16 + 2 + 14 = 32. Rounding up keeps fractional font metrics from clipping the text.
    return {int(std::ceil(ChevronPoints + Spacing + width)), int(std::ceil(height))};
}

QSize MacDisclosureHeader::minimumSizeHint() const
{
    // The texts are elided when short of room, so the width may shrink to the chevron and its gap,
    // but the lines keep their full height.
    return {int(ChevronPoints + Spacing), sizeHint().height()};
}

void MacDisclosureHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    const QPixmap chevron = macTintedSymbol(u"chevron.right"_s, m_environment.colour(MacPalette::inkSecondary),
                                            ChevronPoints, ratio);
    const QPointF centre(ChevronPoints / 2, height() / 2.0);
    painter.save();
    // With the origin at the chevron's centre, the quarter turn happens in place and makes it
    // point down. restore() then undoes both, so the texts are not turned.
    painter.translate(centre);
    if (m_flag->isOpen())
        painter.rotate(90);
    // An empty source rectangle stands for the whole pixmap.
    painter.drawPixmap(QRectF(-ChevronPoints / 2, -ChevronPoints / 2, ChevronPoints, ChevronPoints), chevron,
                       QRectF());
    painter.restore();

    const qreal left = ChevronPoints + Spacing;
    const QFont titleFont = VoiceTextStyles::bodySemibold();
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(m_environment.colour(MacPalette::ink));
    const qreal available = width() - left;
    // Centres the block of lines: in a header 40 high, a block of 32 starts at 4, and after a
    // title 16 high the subtitle starts at 4 + 16 + 2 = 22.
    qreal top = (height() - sizeHint().height()) / 2.0;
    painter.drawText(QRectF(left, top, available, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, available));
    if (!m_subtitle)
        return;
    top += titleMetrics.height() + LineSpacing;
    const QFont subtitleFont = VoiceTextStyles::callout();
    const QFontMetricsF subtitleMetrics(subtitleFont);
    painter.setFont(subtitleFont);
    painter.setPen(m_environment.colour(MacPalette::inkSecondary));
    painter.drawText(QRectF(left, top, available, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(*m_subtitle, Qt::ElideRight, available));
}
