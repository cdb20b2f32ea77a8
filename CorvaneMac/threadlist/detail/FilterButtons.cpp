/*
 * Draws the three 24-point-high faces of the filter bar by hand and measures the widths they ask
 * for. A setter compares the new face with the stored one and, on a change, stores it, asks for a
 * new layout and schedules a repaint; the environment observer refreshes the cached colours and
 * asks for a layout as well. Each sizeHint adds up the same paddings, symbol sides and text widths
 * that its paintEvent later walks through from left to right. The two sums must stay in step, or
 * the title is cut or the parts sit off balance.
 */
#include "threadlist/detail/FilterButtons.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacMonospacedDigits.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSymbol.h"
#include "design/PlainText.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The hints and the paint code both read these constants, so a change here moves both. The leading
// symbol's side, 11 or 10.5, stands as a literal in both places and has to be changed in each of
// them.
constexpr qreal FaceHeight = 24;
constexpr qreal FaceRadius = 7;
constexpr qreal FaceFillOpacity = 0.07;
constexpr qreal MenuPadding = 8;
constexpr qreal MenuSpacing = 5;
constexpr qreal LabelPadding = 4;
constexpr qreal TitlePoints = 11.5;
constexpr qreal ChevronSide = 8.5;
constexpr qreal AgentPadding = 7.5;
constexpr qreal AgentSpacing = 4;
constexpr qreal AgentSymbol = 9.5;
constexpr qreal AgentTitlePoints = 11;
constexpr qreal CrossSide = 8;
constexpr qreal BadgePaddingX = 4.5;
constexpr qreal BadgePaddingY = 0.5;

// The machine button and the inactive agent button share this value, so their borders weigh the
// same beside each other.
qreal borderOpacity(const MacControlEnvironment& environment)
{
    return environment.glass.isGlass() ? 0.55 : 1.0;
}

// Takes the symbol's left edge but its vertical centre: a side of 11 about a middle of 12 starts
// at 6.5. The empty source rectangle stands for the whole pixmap, which is fitted to the target
// square whatever its pixel size.
void drawSymbol(QPainter& painter, const QString& name, const QColor& colour, qreal side, qreal left, qreal middle,
                qreal ratio)
{
    painter.drawPixmap(QRectF(left, middle - side / 2, side, side), macTintedSymbol(name, colour, side, ratio), QRectF());
}

// A widget's size is in whole units; rounding down would leave the title a fraction short of its
// width and so elide it.
QSize roundedUp(qreal width, qreal height)
{
    return {int(std::ceil(width)), int(std::ceil(height))};
}

}  // namespace

MachineMenuButton::MachineMenuButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(u"history-machine"_s);
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The copy taken here is what paintEvent draws from; painting never looks the environment up
    // itself.
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

void MachineMenuButton::setFace(const QString& title, const QString& symbol, bool online)
{
    // Setting the same face again costs neither a layout pass nor a repaint.
    if (m_title == title && m_symbol == symbol && m_online == online)
        return;
    m_title = title;
    m_symbol = symbol;
    m_online = online;
    // The title is painted by hand and never becomes the button's text, so accessibility is told
    // of it here. The tooltip holds it in full, since the painted one may be cut.
    setAccessibleDescription(title);
    setPlainToolTip(this, title);
    updateGeometry();
    update();
}

// Everything but the title takes 16 + 11 + 5 + 5 + 8.5 = 45.5, so a title 60.2 wide asks for
// 105.7, rounded up to 106.
QSize MachineMenuButton::sizeHint() const
{
    const qreal title = QFontMetricsF(macFont(TitlePoints, QFont::Medium)).horizontalAdvance(m_title);
    return roundedUp(2 * MenuPadding + 11 + MenuSpacing + title + MenuSpacing + ChevronSide, FaceHeight);
}

// The same sum without the title, 45.5 rounded up to 46: a squeezed button keeps its symbol and
// chevron and gives up the title first.
QSize MachineMenuButton::minimumSizeHint() const
{
    return roundedUp(2 * MenuPadding + 11 + 2 * MenuSpacing + ChevronSide, FaceHeight);
}

// Works inward from both ends: the symbol is placed from the left, the chevron from the right, and
// the title gets what is left between them.
void MachineMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacControlEnvironment& e = m_environment;
    // As a QRectF the face's right edge is x plus width; QRect::right() would be one less and
    // shift the chevron.
    const QRectF face = rect();
    ControlPainting::fillRounded(painter, face, FaceRadius, e.ink(FaceFillOpacity));
    ControlPainting::strokeInside(painter, face, FaceRadius,
                                  withOpacity(e.colour(MacThreadPalette::separator), borderOpacity(e)), 1);
    const qreal middle = face.center().y();
    const qreal ratio = devicePixelRatioF();
    // "All devices" draws its stack a little smaller than a machine's symbol.
    const bool all = m_symbol == u"rectangle.stack"_s;
    const qreal symbolSide = all ? 10.5 : 11;
    const QColor symbolInk = e.colour(m_online ? MacThreadPalette::secondaryInk : MacThreadPalette::tertiaryInk);
    qreal left = face.left() + MenuPadding;
    // The smaller stack is centred in the same slot of 11, moved in by (11 - 10.5) / 2 = 0.25, so
    // the title starts at the same place for either symbol.
    drawSymbol(painter, m_symbol, symbolInk, symbolSide, left + (11 - symbolSide) / 2, middle, ratio);
    left += 11 + MenuSpacing;
    const qreal right = face.right() - MenuPadding;
    drawSymbol(painter, u"chevron.up.chevron.down"_s, e.colour(MacThreadPalette::tertiaryInk), ChevronSide,
               right - ChevronSide, middle, ratio);
    const QFont font = macFont(TitlePoints, QFont::Medium);
    // In a button 120 wide the title starts at 24 and the right padding at 112, which leaves 112 -
    // 8.5 - 5 - 24 = 74.5. Below the minimum width the result would turn negative, hence the floor
    // of zero.
    const qreal room = std::max<qreal>(right - ChevronSide - MenuSpacing - left, 0);
    painter.setFont(font);
    painter.setPen(e.colour(MacThreadPalette::ink));
    // The rectangle is one unit wider than the width the title was elided to, as slack for
    // rounding in the text layout.
    painter.drawText(QRectF(left, face.top(), room + 1, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, room));
}

MachineNameLabel::MachineNameLabel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"history-machine-label"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

// Unlike the menu button, the label gives its text to accessibility as its name, as it has no
// other.
void MachineNameLabel::setMachine(const QString& name, const QString& symbol, bool online)
{
    if (m_name == name && m_symbol == symbol && m_online == online)
        return;
    m_name = name;
    m_symbol = symbol;
    m_online = online;
    setAccessibleName(name);
    setPlainToolTip(this, name);
    updateGeometry();
    update();
}

// The fixed part is 8 + 10.5 + 5 = 23.5, to which the name's width is added before rounding up.
QSize MachineNameLabel::sizeHint() const
{
    const qreal name = QFontMetricsF(macFont(TitlePoints, QFont::Medium)).horizontalAdvance(m_name);
    return roundedUp(2 * LabelPadding + 10.5 + MenuSpacing + name, FaceHeight);
}

// Without a name the 23.5 rounds up to 24, which leaves just the symbol and its gaps.
QSize MachineNameLabel::minimumSizeHint() const
{
    return roundedUp(2 * LabelPadding + 10.5 + MenuSpacing, FaceHeight);
}

// Being offline dims only the symbol; the name keeps the secondary ink either way.
void MachineNameLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacControlEnvironment& e = m_environment;
    const qreal middle = height() / 2.0;
    qreal left = LabelPadding;
    drawSymbol(painter, m_symbol, e.colour(m_online ? MacThreadPalette::secondaryInk : MacThreadPalette::tertiaryInk), 10.5, left,
               middle, devicePixelRatioF());
    left += 10.5 + MenuSpacing;
    const QFont font = macFont(TitlePoints, QFont::Medium);
    // A label 100 wide starts its name at 19.5 and has 100 - 4 - 19.5 = 76.5 for it; a longer name
    // is elided to that.
    const qreal room = std::max<qreal>(width() - LabelPadding - left, 0);
    painter.setFont(font);
    painter.setPen(e.colour(MacThreadPalette::secondaryInk));
    painter.drawText(QRectF(left, 0, room + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_name, Qt::ElideRight, room));
}

AgentFilterButton::AgentFilterButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(u"threads-agent-filter"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches the button, but a click on it does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
    });
}

// The title is kept as the button's own text, so the comparison reads it back from there. A change
// of count or state needs a new layout too, because the badge, the cross and the heavier title all
// change the width.
void AgentFilterButton::setFace(const QString& title, int count, bool active)
{
    if (text() == title && m_count == count && m_active == active)
        return;
    setText(title);
    m_count = count;
    m_active = active;
    updateGeometry();
    update();
}

QString AgentFilterButton::badgeText() const
{
    return QString::number(m_count);
}

// With a title 80 wide, a count whose digits take 6 and the filter active, the sum is 28.5 + 80,
// then 4 + 9 + 6 for the badge and 4 + 8 for the cross: 139.5, rounded up to 140.
QSize AgentFilterButton::sizeHint() const
{
    // The weight has to be chosen as in paintEvent, since the demi-bold title is measured
    // differently from the medium one.
    const QFont title = macFont(AgentTitlePoints, m_active ? QFont::DemiBold : QFont::Medium);
    qreal width = 2 * AgentPadding + AgentSymbol + AgentSpacing + QFontMetricsF(title).horizontalAdvance(text());
    // A count of zero has no badge and takes no room; paintEvent makes the same test.
    if (m_count > 0)
        width += AgentSpacing + 2 * BadgePaddingX + MacMonospacedDigits(macFont(10, QFont::Bold)).width(badgeText());
    if (m_active)
        width += AgentSpacing + CrossSide;
    return roundedUp(width, FaceHeight);
}

void AgentFilterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacControlEnvironment& e = m_environment;
    const MacTheme& theme = e.theme;
    const QRectF face = rect();
    QColor ink;
    // The active face has no border. Where the theme has no accent colours, it is filled with full
    // ink and its contents take the canvas colour, so that they stand out against the fill.
    if (m_active) {
        ControlPainting::fillRounded(painter, face, FaceRadius,
                                     theme.accentColours ? e.colour(theme.swatches.accent) : e.ink(1));
        ink = theme.accentColours ? e.colour(theme.swatches.onAccent) : e.colour(MacThreadPalette::canvas);
    } else {
        ControlPainting::fillRounded(painter, face, FaceRadius, e.ink(FaceFillOpacity));
        ControlPainting::strokeInside(painter, face, FaceRadius,
                                      withOpacity(e.colour(MacThreadPalette::separator), borderOpacity(e)), 1);
        ink = e.colour(MacThreadPalette::secondaryInk);
    }
    const qreal middle = face.center().y();
    const qreal ratio = devicePixelRatioF();
    qreal left = AgentPadding;
    drawSymbol(painter, u"square.stack.3d.up"_s, ink, AgentSymbol, left, middle, ratio);
    left += AgentSymbol + AgentSpacing;
    const QFont title = macFont(AgentTitlePoints, m_active ? QFont::DemiBold : QFont::Medium);
    const qreal titleWidth = QFontMetricsF(title).horizontalAdvance(text());
    painter.setFont(title);
    painter.setPen(ink);
    // The title is not elided here: the button's size is fixed to its hint, which already counts
    // the whole title.
    painter.drawText(QRectF(left, face.top(), titleWidth + 1, face.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // This gap leads to the badge or, when there is none, straight to the cross; the badge adds
    // its own gap after it.
    left += titleWidth + AgentSpacing;
    if (m_count > 0) {
        const MacMonospacedDigits digits(macFont(10, QFont::Bold));
        const qreal width = 2 * BadgePaddingX + digits.width(badgeText());
        // The capsule is centred on the middle line: digits 12 high about a middle of 12 give a
        // top of 5.5 and a height of 13.
        const QRectF badge(left, middle - digits.height() / 2 - BadgePaddingY, width, digits.height() + 2 * BadgePaddingY);
        // On the active fill the capsule is a translucent white, 56 of 255 or about 22%, and on
        // the faint face a light ink.
        ControlPainting::fillCapsule(painter, badge, m_active ? QColor(255, 255, 255, 56) : e.ink(0.09));
        painter.setPen(ink);
        digits.draw(painter, badge, Qt::AlignCenter, badgeText());
        left += width + AgentSpacing;
    }
    // The cross is only drawn and has no click area of its own; a click on it is a click on the
    // button.
    if (m_active)
        drawSymbol(painter, u"xmark"_s, withOpacity(ink, 0.85), CrossSide, left, middle, ratio);
}
