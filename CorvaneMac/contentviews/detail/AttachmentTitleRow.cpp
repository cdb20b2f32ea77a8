/*
 * Lays out and paints a leading mark followed by an elided title on a rounded fill. setRow()
 * stores the title and look, then brings the child glyph, the cached symbol pixmap and the layout
 * into line with them. An empty symbol name gives the leading place to the child glyph; otherwise
 * paintEvent() draws a tinted pixmap there. leadingSide() gives the width of that place to both
 * the size hints and the painting, so the title starts where the layout allowed for it.
 */
#include "contentviews/detail/AttachmentTitleRow.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacControlState.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Read as its title, a line of text.
class TitleRowAccessible final : public QAccessibleWidget {
public:
    explicit TitleRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
};

QFont titleFont()
{
    return macFont(AttachmentTitleRow::TitlePoints, QFont::Normal);
}

}  // namespace

AttachmentTitleRow::AttachmentTitleRow(QWidget* parent)
    : QWidget(parent)
    , m_glyph(new MacProgressGlyph(this))
{
    registerAccessibleInterface<AttachmentTitleRow, TitleRowAccessible>();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_glyph->hide();
}

void AttachmentTitleRow::setRow(const QString& title, const Look& look)
{
    m_title = title;
    m_look = look;
    setAccessibleName(title);
    // The pixmap was tinted for the old look, and paintEvent() checks only for null and the
    // screen's ratio, so it has to be dropped here.
    m_symbol = QPixmap();
    m_glyph->setVisible(showsProgress());
    placeGlyph();
    updateGeometry();
    update();
}

qreal AttachmentTitleRow::leadingSide() const
{
    if (showsProgress())
        return m_glyph->sizeHint().width();
    // The symbol takes a square as high as its font's ascent, at its own point size rather than
    // the title's.
    return QFontMetricsF(macFont(m_look.symbolPoints, QFont::Normal)).ascent();
}

QSize AttachmentTitleRow::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const qreal content = std::max(metrics.height(), leadingSide());
    const qreal width = HorizontalPadding + leadingSide() + m_look.spacing + metrics.horizontalAdvance(m_title)
        + HorizontalPadding;
    return {int(std::ceil(width)), int(std::ceil(content)) + 2 * m_look.verticalPadding};
}

QSize AttachmentTitleRow::minimumSizeHint() const
{
    // Room for the leading mark and the padding only: the title may shrink to nothing, since
    // paintEvent() elides it.
    return {int(std::ceil(2 * HorizontalPadding + leadingSide())), sizeHint().height()};
}

void AttachmentTitleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeGlyph();
}

void AttachmentTitleRow::placeGlyph()
{
    const QSize glyph = m_glyph->sizeHint();
    m_glyph->setGeometry(HorizontalPadding, (height() - glyph.height()) / 2, glyph.width(), glyph.height());
}

void AttachmentTitleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), CornerRadius, m_look.background);
    const qreal side = leadingSide();
    if (!showsProgress()) {
        if (m_symbol.isNull() || m_symbol.devicePixelRatio() != devicePixelRatioF())
            m_symbol = macTintedSymbol(m_look.symbol, m_look.colour, side, devicePixelRatioF());
        painter.drawPixmap(QRectF(HorizontalPadding, (height() - side) / 2, side, side), m_symbol, QRectF());
    }
    const QFont font = titleFont();
    const qreal left = HorizontalPadding + side + m_look.spacing;
    // Clamped at 0, because a very narrow row leaves a negative remainder.
    const QRectF area(left, 0, std::max<qreal>(0, width() - left - HorizontalPadding), height());
    painter.setFont(font);
    painter.setPen(m_look.colour);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, area.width()));
}
