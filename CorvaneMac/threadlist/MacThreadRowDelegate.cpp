/*
 * Draws each row from measurements taken ahead of time. setEnvironment() prepares fonts, marks,
 * line heights and the row height, and has to run before the first paint, since until then the age
 * drawer and the marks are empty and the height is 0. paint() then splits the row into a glyph
 * box, a title line and a detail line. Both lines first add up the widths that must not shrink,
 * give the rest to the texts that can be elided, and only then draw, so each reservation has to
 * match what is drawn later.
 */
#include "threadlist/MacThreadRowDelegate.h"

#include "design/ControlPainting.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacPageNotice.h"
#include "speaker/MacDeviceIcon.h"
#include "speaker/MacModelIcon.h"
#include "threadlist/MacThreadListModel.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal HorizontalPadding = 9;
constexpr qreal VerticalPadding = 8;
constexpr qreal HoverInset = 3;
constexpr qreal CornerRadius = 8;
constexpr qreal HoverOpacity = 0.065;
constexpr qreal FocusRingWidth = 1.5;
constexpr qreal GlyphWidth = 14;
constexpr qreal GlyphHeight = 18;
constexpr qreal GlyphTopPadding = 1;
constexpr qreal ColumnSpacing = 9;
constexpr qreal LineSpacing = 3;
constexpr qreal ItemSpacing = 5;
constexpr qreal TitleSpacerMinimum = 4;
constexpr qreal ChipPaddingX = 5;
constexpr qreal ChipPaddingY = 1;
constexpr qreal SubtitleChipRadius = 4;
constexpr qreal ChipFillOpacity = 0.08;
constexpr qreal BadgeSymbolSpacing = 2.5;
// Equals HorizontalPadding + GlyphWidth + ColumnSpacing (9 + 14 + 9), so the divider starts where
// the texts start. Change them together.
constexpr qreal DividerLeadingInset = 32;
constexpr qreal DividerTrailingInset = 10;
constexpr qreal DeviceMarkShrink = 0.78;

const MacPaletteColour& titleColour(const MacThreadRow& row)
{
    return row.canOpen ? MacThreadPalette::ink : MacThreadPalette::secondaryInk;
}

}  // namespace

// Replaces the whole look, so it has to be called again when the scale, the theme or the pixel
// ratio changes. It sends no signal: the caller has to make the view lay out and repaint its rows.
void MacThreadRowDelegate::setEnvironment(const MacControlEnvironment& environment, qreal pixelRatio)
{
    m_environment = environment;
    m_pixelRatio = pixelRatio;
    const MacControlEnvironment& e = m_environment;
    Look look;
    look.title = e.font(13, QFont::DemiBold);
    look.chip = macMonospacedFont(e.scaled(9.5), QFont::Medium);
    look.age.emplace(e.font(11, QFont::Normal));
    look.detail = e.font(11.2, QFont::Normal);
    look.badge = macFont(9.5, QFont::DemiBold);
    look.warning = macFont(10.5, QFont::Medium);
    // The chip's height counts even for rows without a subtitle, which keeps all rows equally
    // high.
    look.titleLine = std::max(QFontMetricsF(look.title).height(), QFontMetricsF(look.chip).height() + 2 * ChipPaddingY);
    // One brand's frame serves for all: the detail line reserves this side for whichever mark a
    // row has and centres the mark in it.
    look.modelSide = MacModelIcon::art(MacModelBrand::other, 12, e.scale).frameSide;
    look.deviceFrame = e.scaled(11);
    // Takes the tallest of everything that the detail line can hold, whether or not a given row
    // shows it.
    look.detailLine = std::max({QFontMetricsF(look.detail).height(), QFontMetricsF(look.badge).height() + 2 * ChipPaddingY,
                                QFontMetricsF(look.warning).height(), look.modelSide, look.deviceFrame});
    // A pixmap for each brand is stored under its integer value, the key that paintDetailLine()
    // looks up. A brand left out of allModelBrands would draw nothing.
    for (const MacModelBrand brand : allModelBrands) {
        const MacIconArt art = MacModelIcon::art(brand, 12, e.scale);
        look.brands.insert(int(brand), macIconPixmap(art.icon(), art.imageSide, pixelRatio,
                                                     art.tint ? std::optional(e.colour(*art.tint)) : std::nullopt));
    }
    for (const MacDeviceKind kind : allDeviceKinds) {
        const MacIconArt art = MacDeviceIcon::art(kind, 14, e.scale);
        look.devices.insert(int(kind), macIconPixmap(art.icon(), art.imageSide * DeviceMarkShrink, pixelRatio,
                                                     art.tint ? std::optional(e.colour(*art.tint)) : std::nullopt));
    }
    // Building into a local and moving it whole leaves no pixmap in the old colours behind.
    m_look = std::move(look);
    // The sum follows the layout in paint(). With a title line of 16.4 and a detail line of 14 it
    // is 1 + 16 + 16.4 + 3 + 14 = 50.4, rounded up to 51 so that the content is not cut.
    m_rowHeight = int(std::ceil(DividerSlot + 2 * VerticalPadding + m_look.titleLine + LineSpacing + m_look.detailLine));
}

QRectF MacThreadRowDelegate::hoverShape(const QRectF& row)
{
    // A row 300 wide and 50 high at the origin gives a shape from (3, 1) to (297, 50), which
    // leaves the divider slot free.
    return row.adjusted(HoverInset, DividerSlot, -HoverInset, 0);
}

QSize MacThreadRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), m_rowHeight};
}

void MacThreadRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: the view has to use MacThreadListModel directly, as an index from a
    // proxy model would be read as the wrong type.
    const auto* model = static_cast<const MacThreadListModel*>(index.model());
    const MacThreadRow& row = model->row(index.row());
    const MacControlEnvironment& e = m_environment;
    const QRectF rect = option.rect;
    // The view reuses one painter for its rows, so the pens, brushes, fonts and hints set below
    // must not leak into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The first row keeps its slot but leaves it empty, so its content sits at the same offset as
    // in the others.
    if (index.row() > 0) {
        const qreal opacity = e.glass.isGlass() ? 0.55 : 0.8;
        painter->fillRect(QRectF(rect.left() + DividerLeadingInset, rect.top(),
                                 rect.width() - DividerLeadingInset - DividerTrailingInset, DividerSlot),
                          withOpacity(e.colour(MacThreadPalette::separator), opacity));
    }
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);
    const QRectF shape = hoverShape(rect);
    if (row.canOpen && hovering)
        ControlPainting::fillRounded(*painter, shape, CornerRadius, e.ink(HoverOpacity));
    // Drawn after the hover fill so that the ring lies on top. Rows that cannot open still show
    // it.
    if (option.state.testFlag(QStyle::State_HasFocus))
        ControlPainting::strokeInside(*painter, shape, CornerRadius, e.colour(e.theme.swatches.focus), FocusRingWidth);

    const QRectF content = rect.adjusted(HorizontalPadding, DividerSlot + VerticalPadding, -HorizontalPadding, -VerticalPadding);
    paintGlyph(*painter, QRectF(content.left(), content.top() + GlyphTopPadding, GlyphWidth, GlyphHeight), row);
    // For a row 300 wide starting at 0, the content runs from 9 to 291, the texts start at 32 and
    // have 259 points.
    const qreal textLeft = content.left() + GlyphWidth + ColumnSpacing;
    const qreal textWidth = std::max<qreal>(content.right() - textLeft, 0);
    paintTitleLine(*painter, QRectF(textLeft, content.top(), textWidth, m_look.titleLine), row, hovering);
    paintDetailLine(*painter, QRectF(textLeft, content.top() + m_look.titleLine + LineSpacing, textWidth, m_look.detailLine),
                    row);
    painter->restore();
}

void MacThreadRowDelegate::paintGlyph(QPainter& painter, const QRectF& box, const MacThreadRow& row) const
{
    const MacControlEnvironment& e = m_environment;
    const QPointF centre = box.center();
    const auto circle = [&](qreal side) { return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side); };
    // Names each StatusGlyph value and has no default, so a compiler's switch warning can point
    // here when one is added.
    switch (row.glyph) {
    case MacThreadRow::StatusGlyph::working: {
        // With accent colours, halo and core come from the theme and the core gets a thin outline;
        // otherwise both use the success colour. The halo is drawn first so that it does not tint
        // the core.
        const bool accent = e.theme.accentColours;
        const QColor halo = accent ? e.colour(e.theme.swatches.accentOutline) : e.colour(MacThreadPalette::success);
        const QColor core = accent ? e.colour(e.theme.swatches.accent) : e.colour(MacThreadPalette::success);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(halo, 0.22));
        painter.drawEllipse(circle(13));
        painter.setBrush(core);
        painter.drawEllipse(circle(7.5));
        if (accent)
            ControlPainting::strokeCapsuleInside(painter, circle(7.5), withOpacity(halo, 0.75), 0.9);
        return;
    }
    case MacThreadRow::StatusGlyph::needs:
        paintSymbol(painter, u"exclamationmark.circle.fill"_s, e.colour(MacThreadPalette::warning), 11.5, centre);
        return;
    case MacThreadRow::StatusGlyph::archived:
        paintSymbol(painter, u"archivebox"_s, e.colour(MacThreadPalette::tertiaryInk), 10, centre);
        return;
    case MacThreadRow::StatusGlyph::completed:
        // A hollow ring, which tells a completed thread from the filled dot of an idle one.
        ControlPainting::strokeCapsuleInside(painter, circle(7), withOpacity(e.colour(MacThreadPalette::tertiaryInk), 0.7), 1.4);
        return;
    case MacThreadRow::StatusGlyph::idle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(e.colour(MacThreadPalette::tertiaryInk), 0.55));
        painter.drawEllipse(circle(6.5));
        return;
    }
}

// The pin, title and subtitle chip are drawn from the left, the chevron, age and offline mark from
// the right. A new trailing mark has to be added both to the reserved width and to the drawing, or
// it will overlap the title.
void MacThreadRowDelegate::paintTitleLine(QPainter& painter, const QRectF& line, const MacThreadRow& row,
                                          bool hovering) const
{
    const MacControlEnvironment& e = m_environment;
    const QFontMetricsF titleMetrics(m_look.title);
    const qreal baseline = line.top() + titleMetrics.ascent();
    // Half the capital height above the baseline, so the symbols line up with the letters rather
    // than with the whole line box.
    const qreal symbolMiddle = baseline - titleMetrics.capHeight() / 2;
    const qreal wifiSide = e.scaled(10);
    const qreal chevronSide = e.scaled(9.5);
    const bool offline = row.session.online == false;

    // The trailing marks keep their width; the spacer between them and the title keeps at least 4.
    qreal trailing = ItemSpacing + TitleSpacerMinimum;
    if (offline)
        trailing += ItemSpacing + wifiSide;
    if (row.age)
        trailing += ItemSpacing + m_look.age->width(*row.age);
    if (row.canOpen)
        trailing += ItemSpacing + chevronSide;
    qreal left = line.left();
    if (row.session.pinned) {
        const bool accent = e.theme.accentColours;
        paintSymbol(painter, u"pin.fill"_s, accent ? e.colour(e.theme.swatches.accentInk) : e.colour(MacThreadPalette::secondaryInk),
                    9, {left + 4.5, symbolMiddle});
        // The pin takes 9 points, hence its centre at 4.5, and the gap after it moves the title by
        // 14 in all.
        left += 9 + ItemSpacing;
    }
    const qreal chip = row.subtitle ? ItemSpacing + chipWidth(*row.subtitle, m_look.chip, false) : 0;
    // The title alone gives way. On a line of 259 with only a chevron of 9.5, trailing is 5 + 4 +
    // 5 + 9.5 = 23.5 and the title may use 235.5. The clamp covers lines too narrow even for the
    // marks.
    const qreal titleRoom = std::max<qreal>(line.right() - left - chip - trailing, 0);
    const QString title = titleMetrics.elidedText(row.title, Qt::ElideRight, titleRoom);
    painter.setFont(m_look.title);
    painter.setPen(e.colour(titleColour(row)));
    painter.drawText(QPointF(left, baseline), title);
    // Moves on by the width of the elided text, so the chip follows the title directly instead of
    // standing at the end of its room.
    left += titleMetrics.horizontalAdvance(title);
    if (row.subtitle) {
        left += ItemSpacing;
        // paintChip() wants a vertical middle, so this finds the one that puts the chip's text on
        // the title's baseline. With baseline 20, ascent 9 and height 12 the middle is 17: the
        // text box starts at 11 and its baseline is 20 again.
        const qreal middle = baseline - QFontMetricsF(m_look.chip).ascent() + QFontMetricsF(m_look.chip).height() / 2;
        paintChip(painter, left, middle, *row.subtitle, m_look.chip, e.colour(MacThreadPalette::secondaryInk),
                  e.ink(ChipFillOpacity), SubtitleChipRadius);
    }

    // Works inward from the right edge. A mark that is absent moves nothing, so it leaves no gap.
    qreal right = line.right();
    if (row.canOpen) {
        const QColor chevron = hovering ? e.colour(MacThreadPalette::ink) : withOpacity(e.colour(MacThreadPalette::tertiaryInk), 0.75);
        paintSymbol(painter, u"chevron.right"_s, chevron, chevronSide, {right - chevronSide / 2, symbolMiddle});
        right -= chevronSide + ItemSpacing;
    }
    if (row.age) {
        const qreal width = m_look.age->width(*row.age);
        // Placing the box one ascent above the baseline lets the smaller age text share the
        // title's baseline.
        const qreal ascent = QFontMetricsF(m_look.age->font()).ascent();
        painter.setPen(e.colour(MacThreadPalette::tertiaryInk));
        m_look.age->draw(painter, QRectF(right - width, baseline - ascent, width, m_look.age->height()), Qt::AlignLeft,
                         *row.age);
        right -= width + ItemSpacing;
    }
    if (offline)
        paintSymbol(painter, u"wifi.slash"_s, e.colour(MacThreadPalette::tertiaryInk), wifiSide, {right - wifiSide / 2, symbolMiddle});
}

void MacThreadRowDelegate::paintDetailLine(QPainter& painter, const QRectF& line, const MacThreadRow& row) const
{
    const MacControlEnvironment& e = m_environment;
    const qreal middle = line.center().y();
    const QString agent = localized("Agent");
    const QString archived = localized("Archived");
    const QString warning = localized("History unavailable");
    const QFontMetricsF detailMetrics(m_look.detail);
    const QFontMetricsF warningMetrics(m_look.warning);

    // The marks and chips keep their size; the detail text and the warning share what is left.
    qreal fixed = 0;
    int items = 0;
    // Texts that can shrink are reserved with width 0: they still count as items, so the gap
    // beside them is set aside.
    const auto reserve = [&](bool present, qreal width) {
        if (present) {
            fixed += width;
            ++items;
        }
    };
    reserve(row.brand.has_value(), m_look.modelSide);
    reserve(row.device.has_value(), m_look.deviceFrame);
    reserve(!row.detailText.isEmpty(), 0);
    reserve(row.agentThread, chipWidth(agent, m_look.badge, true));
    // The argument is evaluated before reserve() tests the flag, so the badge must be checked here
    // before it is read.
    reserve(row.pendingBadge.has_value(), row.pendingBadge ? chipWidth(*row.pendingBadge, m_look.badge, false) : 0);
    reserve(row.session.archived, chipWidth(archived, m_look.badge, false));
    reserve(!row.session.readable, 0);
    // Takes one gap per item, though the last needs none after it, which leaves 5 points spare at
    // the end of the line.
    const qreal room = std::max<qreal>(line.width() - fixed - ItemSpacing * items, 0);
    const qreal detailWidth = row.detailText.isEmpty() ? 0 : detailMetrics.horizontalAdvance(row.detailText);
    const qreal warningWidth = row.session.readable ? 0 : warningMetrics.horizontalAdvance(warning);
    // The warning gets what the detail text leaves over, but may claim up to half the room. With
    // room 200, detail 60 and warning 90 both fit. With room 100, detail 250 and warning 90, each
    // gets 50.
    const qreal shownWarning = std::min(warningWidth, std::max(room - detailWidth, room / 2));
    const qreal shownDetail = std::min(detailWidth, room - shownWarning);

    qreal left = line.left();
    // Moves past an item and its gap, the counterpart of one reserve() call.
    const auto step = [&](qreal width) { left += width + ItemSpacing; };
    if (row.brand) {
        // On a const hash this lookup returns a copy, which the reference keeps alive for the
        // block; a missing key gives an empty pixmap.
        const QPixmap& mark = m_look.brands[int(*row.brand)];
        // The pixmap is made for the screen's pixel ratio, so its size in points, not pixels, is
        // needed to centre it.
        const QSizeF size = mark.deviceIndependentSize();
        painter.drawPixmap(QPointF(left + (m_look.modelSide - size.width()) / 2, middle - size.height() / 2), mark);
        step(m_look.modelSide);
    }
    if (row.device) {
        const QPixmap& mark = m_look.devices[int(*row.device)];
        const QSizeF size = mark.deviceIndependentSize();
        painter.drawPixmap(QPointF(left + (m_look.deviceFrame - size.width()) / 2, middle - size.height() / 2), mark);
        step(m_look.deviceFrame);
    }
    if (!row.detailText.isEmpty()) {
        painter.setFont(m_look.detail);
        painter.setPen(e.colour(MacThreadPalette::secondaryInk));
        const QString shown = detailMetrics.elidedText(row.detailText, Qt::ElideRight, shownDetail);
        // drawText() clips to its rectangle, so one extra point keeps rounding from cutting the
        // last letter. The step below ignores that point.
        painter.drawText(QRectF(left, line.top(), shownDetail + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        step(shownDetail);
    }
    const QColor secondary = e.colour(MacThreadPalette::secondaryInk);
    // This chip has a symbol, and its reservation above passes true for it. The two must agree, or
    // the items after it run past their room.
    if (row.agentThread)
        step(paintChip(painter, left, middle, agent, m_look.badge, secondary, e.ink(ChipFillOpacity), std::nullopt,
                       u"square.stack.3d.up"_s));
    if (row.pendingBadge) {
        const QColor wash = withOpacity(e.colour(MacThreadPalette::warningWash), MacPageNotice::washOpacity(e.glass));
        step(paintChip(painter, left, middle, *row.pendingBadge, m_look.badge, e.colour(MacThreadPalette::warning), wash,
                       std::nullopt));
    }
    if (row.session.archived)
        step(paintChip(painter, left, middle, archived, m_look.badge, secondary, e.ink(ChipFillOpacity), std::nullopt));
    // Comes last and needs no step, as nothing follows it.
    if (!row.session.readable) {
        painter.setFont(m_look.warning);
        painter.setPen(e.colour(MacThreadPalette::warning));
        painter.drawText(QRectF(left, line.top(), shownWarning + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         warningMetrics.elidedText(warning, Qt::ElideRight, shownWarning));
    }
}

void MacThreadRowDelegate::paintSymbol(QPainter& painter, const QString& name, const QColor& colour, qreal side,
                                       QPointF centre) const
{
    // The empty source rectangle makes the painter use the whole pixmap, scaled into the square
    // around the centre.
    painter.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                       macTintedSymbol(name, colour, side, m_pixelRatio), QRectF());
}

// Used both for reserving room and for drawing, which keeps the two equal. Text 30 wide gives 40,
// or 50.5 with the 8-point symbol and its gap.
qreal MacThreadRowDelegate::chipWidth(const QString& text, const QFont& font, bool withSymbol) const
{
    const qreal symbol = withSymbol ? 8 + BadgeSymbolSpacing : 0;
    return 2 * ChipPaddingX + symbol + QFontMetricsF(font).horizontalAdvance(text);
}

qreal MacThreadRowDelegate::paintChip(QPainter& painter, qreal left, qreal middle, const QString& text,
                                      const QFont& font, const QColor& ink, const QColor& fill,
                                      std::optional<qreal> radius, const QString& symbol) const
{
    const QFontMetricsF metrics(font);
    const qreal width = chipWidth(text, font, !symbol.isEmpty());
    // Built around the text height: with middle 17 and height 12 the chip runs from 10 to 24.
    const QRectF chip(left, middle - metrics.height() / 2 - ChipPaddingY, width, metrics.height() + 2 * ChipPaddingY);
    // Without a radius the chip is a capsule; the subtitle chip passes one for its squarer
    // corners.
    if (radius)
        ControlPainting::fillRounded(painter, chip, *radius, fill);
    else
        ControlPainting::fillCapsule(painter, chip, fill);
    qreal textLeft = chip.left() + ChipPaddingX;
    if (!symbol.isEmpty()) {
        paintSymbol(painter, symbol, ink, 8, {textLeft + 4, chip.center().y()});
        textLeft += 8 + BadgeSymbolSpacing;
    }
    painter.setFont(font);
    painter.setPen(ink);
    // The text is not elided, so callers have to reserve the full chip width beforehand.
    painter.drawText(QRectF(textLeft, chip.top(), chip.right() - textLeft, chip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    return width;
}
