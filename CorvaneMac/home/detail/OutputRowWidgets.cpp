/*
 * Paints the rows and the fold line of the speaker picker by hand over a shared value button, and
 * gathers the rows in a list that can take focus. A row keeps its facts, and its size hints,
 * parts() and paintContent all work from them, so what is measured matches what is drawn. The
 * progress glyph is a child widget instead of painted content, so its geometry has to be renewed
 * when the facts or the size change. The list decides nothing about keys itself: it passes them to
 * its hooks, and setRing marks the row they act on.
 */
#include "home/detail/OutputRowWidgets.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacProgressGlyph.h"
#include "design/MacRowButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/PlainText.h"
#include "platform/StringTable.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* PolishTable = "MacPolish";

constexpr qreal RowPadding = 6;
constexpr qreal RowMinimumHeight = 34;
constexpr qreal RowSpacing = 11;
constexpr qreal IconPoints = 15;
constexpr qreal IconFrame = 22;
constexpr qreal NamePoints = 13.5;
constexpr qreal StatusPoints = 11.5;
constexpr qreal StatusSpacing = 6;
constexpr qreal CheckPoints = 12;
constexpr qreal RingWidth = 2;

constexpr qreal FoldPoints = 12;
constexpr qreal FoldChevronPoints = 10;
constexpr qreal FoldSpacing = 5;
constexpr qreal FoldMinimumHeight = 28;

// Measuring and painting must both take their font from here: the heavier weight of a selected row
// changes the text's width.
QFont nameFont(bool selected)
{
    return macFont(NamePoints, selected ? QFont::DemiBold : QFont::Normal);
}

QFont statusFont(bool selected)
{
    return macFont(StatusPoints, selected ? QFont::DemiBold : QFont::Normal);
}

}  // namespace

OutputRow::OutputRow(QWidget* parent)
    : MacValueButton(MacRowButtonStyle(), parent)
    , m_progress(new MacProgressGlyph(this))
{
    // The list of rows holds keyboard focus; a row never takes it.
    setFocusPolicy(Qt::NoFocus);
    m_progress->hide();
    // Mouse events on the glyph go to the row beneath, so the whole row stays clickable.
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OutputRow::setFacts(const Facts& facts)
{
    if (facts == m_facts)
        return;
    // Stored before anything else, because statusText() and parts() below read m_facts and not the
    // argument.
    m_facts = facts;
    setAccessibleName(facts.name);
    setAccessibleValue(statusText());
    setAccessibleSelected(facts.selected);
    const QString kind = facts.badge ? facts.badge->label : QString();
    setPlainToolTip(this, facts.thisComputer ? localized("%1 · This computer").arg(kind) : kind);
    m_progress->setVisible(facts.requested);
    // Needed here besides resizeEvent: a new status moves the glyph's left edge even when the row
    // keeps its size.
    m_progress->setGeometry(parts().status.toAlignedRect());
    updateGeometry();
    update();
}

void OutputRow::setRing(bool ring)
{
    // A repeated call ends here, so the focus event below goes out only when the ring arrives at
    // this row.
    if (ring == m_ring)
        return;
    m_ring = ring;
    update();
    // The focus stays on the group; screen readers follow the row the keys are on.
    if (ring) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QString OutputRow::statusText() const
{
    // A running switch hides the status in the facts. The accessible value, the width and the
    // painting all ask here, so they agree.
    return m_facts.requested ? localized("Switching…", PolishTable) : m_facts.status;
}

bool OutputRow::solid() const
{
    // Without glass, offline parts may drop to the tertiary ink; on glass they go no fainter than
    // the secondary ink.
    return !environment().glass.isGlass();
}

QColor OutputRow::accentOrInk() const
{
    const MacControlEnvironment& env = environment();
    return env.theme.accentColours ? env.colour(env.theme.swatches.accentInk) : env.colour(MacPalette::ink);
}

QColor OutputRow::iconColour() const
{
    const MacControlEnvironment& env = environment();
    // Being selected is not enough for the accent: an offline selected speaker falls through to
    // the fainter inks below.
    if (m_facts.selected && m_facts.online)
        return accentOrInk();
    if (m_facts.online)
        return env.colour(MacPalette::ink);
    return env.colour(solid() ? MacPalette::inkTertiary : MacPalette::inkSecondary);
}

QColor OutputRow::nameColour() const
{
    const MacControlEnvironment& env = environment();
    // Unlike the icon, the name of a selected speaker keeps the full ink while it is offline.
    if (m_facts.online || m_facts.selected)
        return env.colour(MacPalette::ink);
    return env.colour(solid() ? MacPalette::inkTertiary : MacPalette::inkSecondary);
}

QColor OutputRow::statusColour() const
{
    const bool faded = solid() && !m_facts.online && !m_facts.selected;
    return environment().colour(faded ? MacPalette::inkTertiary : MacPalette::inkSecondary);
}

QColor OutputRow::checkmarkColour() const
{
    return m_facts.online ? accentOrInk() : environment().colour(MacPalette::inkSecondary);
}

qreal OutputRow::statusWidth() const
{
    const qreal text = QFontMetricsF(statusFont(m_facts.selected)).horizontalAdvance(statusText());
    // The glyph takes the place of the check mark, even on a selected row. Otherwise a text 40
    // wide needs 40, or 40 + 6 + 12 = 58 when selected.
    if (m_facts.requested)
        return m_progress->sizeHint().width() + StatusSpacing + text;
    return m_facts.selected ? text + StatusSpacing + CheckPoints : text;
}

QSize OutputRow::sizeHint() const
{
    const qreal name = QFontMetricsF(nameFont(m_facts.selected)).horizontalAdvance(m_facts.name);
    // With a name 100 wide and an unselected status of 40, this is 12 + 22 + 11 + 100 + 11 + 40 =
    // 196. Rounding up below keeps a fraction of a point from eliding the name.
    const qreal width = 2 * RowPadding + IconFrame + RowSpacing + name + RowSpacing + statusWidth();
    const qreal height = std::max(RowMinimumHeight, QFontMetricsF(nameFont(m_facts.selected)).height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize OutputRow::minimumSizeHint() const
{
    // The name is left out, as it is the one part that may shrink to nothing; the same status of
    // 40 gives 12 + 22 + 22 + 40 = 96.
    const qreal width = 2 * RowPadding + IconFrame + 2 * RowSpacing + statusWidth();
    return {int(std::ceil(width)), sizeHint().height()};
}

// The status keeps its whole width; the name takes what is left.
OutputRow::Parts OutputRow::parts() const
{
    // Works inward from both edges. In a selected row 200 wide with a status text of 40, the
    // status starts at 194 - 58 = 136 and the name at 39, which leaves the name 136 - 11 - 39 =
    // 86; the check mark starts at 182.
    const qreal middle = height() / 2.0;
    Parts parts;
    parts.icon = QRectF(RowPadding + (IconFrame - IconPoints) / 2, middle - IconPoints / 2, IconPoints, IconPoints);
    const qreal statusRight = width() - RowPadding;
    const qreal statusLeft = statusRight - statusWidth();
    const qreal nameLeft = RowPadding + IconFrame + RowSpacing;
    // In a row narrower than its minimum the difference turns negative, so the width stops at
    // zero.
    parts.name = QRectF(nameLeft, 0, std::max(0.0, statusLeft - RowSpacing - nameLeft), height());
    if (m_facts.requested) {
        const QSizeF glyph = m_progress->sizeHint();
        parts.status = QRectF(QPointF(statusLeft, middle - glyph.height() / 2), glyph);
        parts.mark = QRectF(parts.status.right() + StatusSpacing, 0, statusRight - parts.status.right() - StatusSpacing,
                            height());
    } else {
        const qreal markRoom = m_facts.selected ? StatusSpacing + CheckPoints : 0;
        parts.status = QRectF(statusLeft, 0, statusRight - markRoom - statusLeft, height());
        // Set for unselected rows too, where it overlaps the status; paintContent uses it only
        // when the row is selected.
        parts.mark = QRectF(statusRight - CheckPoints, middle - CheckPoints / 2, CheckPoints, CheckPoints);
    }
    return parts;
}

void OutputRow::resizeEvent(QResizeEvent* event)
{
    MacValueButton::resizeEvent(event);
    m_progress->setGeometry(parts().status.toAlignedRect());
}

void OutputRow::paintContent(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const Parts shape = parts();
    const QString symbol = m_facts.badge ? m_facts.badge->symbol : u"speaker"_s;
    // The symbol is made for the screen's pixel ratio and scaled into the icon's rectangle; an
    // empty source rectangle means the whole pixmap.
    painter.drawPixmap(shape.icon, macTintedSymbol(symbol, iconColour(), IconPoints, ratio), QRectF());

    const QFont name = nameFont(m_facts.selected);
    painter.setFont(name);
    painter.setPen(nameColour());
    painter.drawText(shape.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(name).elidedText(m_facts.name, Qt::ElideRight, shape.name.width()));

    painter.setFont(statusFont(m_facts.selected));
    painter.setPen(statusColour());
    if (m_facts.requested) {
        painter.drawText(shape.mark, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, statusText());
    } else {
        painter.drawText(shape.status, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, statusText());
        if (m_facts.selected)
            painter.drawPixmap(shape.mark, macTintedSymbol(u"checkmark"_s, checkmarkColour(), CheckPoints, ratio),
                               QRectF());
    }
    // Drawn last so that the ring lies over the row's content.
    if (m_ring)
        ControlPainting::strokeInside(painter, rect(), MacRowButtonStyle::CornerRadius,
                                      environment().colour(environment().theme.swatches.focus), RingWidth);
}

OutputFoldButton::OutputFoldButton(QWidget* parent)
    : MacValueButton(MacRowButtonStyle(), parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString OutputFoldButton::title(bool expanded, int hiddenCount)
{
    if (expanded)
        return localized("Show fewer");
    // One device has a string of its own, since the counted string is worded in the plural.
    if (hiddenCount == 1)
        return localized("Show 1 more device");
    return localized("Show %1 more devices").arg(hiddenCount);
}

void OutputFoldButton::present(bool expanded, int hiddenCount)
{
    m_expanded = expanded;
    // The accessible name is also the title on screen: sizeHint and paintContent read it back, so
    // changing it elsewhere changes the drawn text and its width.
    setAccessibleName(title(expanded, hiddenCount));
    setAccessibleValue(expanded ? localized("Expanded") : localized("Collapsed"));
    updateGeometry();
    update();
}

QSize OutputFoldButton::sizeHint() const
{
    const qreal width = QFontMetricsF(macFont(FoldPoints, QFont::Medium)).horizontalAdvance(accessibleName())
        + FoldSpacing + FoldChevronPoints;
    return {int(std::ceil(width)), int(std::ceil(FoldMinimumHeight))};
}

QSize OutputFoldButton::minimumSizeHint() const
{
    // The title is painted without eliding, so the button asks for its full width as the minimum.
    return sizeHint();
}

void OutputFoldButton::paintContent(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont font = macFont(FoldPoints, QFont::Medium);
    const QString text = accessibleName();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // Centres title, gap and chevron as one group: in a width of 300 with a title of 85, the title
    // starts at (300 - 85 - 5 - 10) / 2 = 100 and the chevron at 190.
    const qreal left = (width() - textWidth - FoldSpacing - FoldChevronPoints) / 2;
    const QColor colour = environment().colour(MacPalette::inkSecondary);
    painter.setFont(font);
    painter.setPen(colour);
    // The rectangle is one point wider than the measured text, so that rounding does not clip the
    // last letter.
    painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    const QRectF chevron(left + textWidth + FoldSpacing, (height() - FoldChevronPoints) / 2, FoldChevronPoints,
                         FoldChevronPoints);
    painter.drawPixmap(chevron,
                       macTintedSymbol(m_expanded ? u"chevron.up"_s : u"chevron.down"_s, colour, FoldChevronPoints,
                                       devicePixelRatioF()),
                       QRectF());
}

OutputRowGroup::OutputRowGroup(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    registerAccessibleInterface<OutputRowGroup, ListAccessible>();
    // The keyboard reaches the list; a click on a row leaves focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void OutputRowGroup::keyPressEvent(QKeyEvent* event)
{
    // Either hook may be left empty. Without a key hook, or when it answers false, QWidget's own
    // handling lets the key travel on to the parent.
    if (m_hooks.key && m_hooks.key(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutputRowGroup::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_hooks.focus)
        m_hooks.focus(true);
}

void OutputRowGroup::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_hooks.focus)
        m_hooks.focus(false);
}
