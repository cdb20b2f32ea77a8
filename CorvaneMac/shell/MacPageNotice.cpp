/*
 * Draws a problem message on a rounded wash and works out when assistive technologies should hear
 * it. An environment change runs refreshEnvironment(), which restyles the children, follows the
 * current panel state and ends in refreshPanel(); the panel's own signals lead there directly.
 * refreshPanel() sets the mouse behaviour and stores the announcement that announce() reads.
 * Alerts wait for the first show event and after that follow changes of the announcement.
 */
#include "shell/MacPageNotice.h"

#include "design/MacEnvironment.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal Padding = 10;
constexpr qreal Spacing = 8;
constexpr qreal TextPoints = 12;
constexpr qreal CornerRadius = 9;
constexpr qreal SolidGlassFloor = 0.55;

}  // namespace

MacPageNotice::MacPageNotice(const QString& text, QWidget* actions, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(text, this))
    , m_symbol(new QWidget(this))
    , m_actions(actions)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(u"pageNotice"_s);
    setAccessibleName(text);
    m_label->setObjectName(u"pageNoticeText"_s);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setWordWrap(true);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This plain child only reserves the symbol's place in the row; paintEvent draws the symbol
    // inside its geometry.
    m_row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_row->addWidget(m_label, 1);
    if (m_actions)
        m_row->addWidget(m_actions, 0, Qt::AlignVCenter);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

QString MacPageNotice::text() const
{
    return m_label->text();
}

qreal MacPageNotice::washOpacity(const MacGlassLevel& glass)
{
    return glassFillOpacity(glass, SolidGlassFloor);
}

void MacPageNotice::refreshEnvironment()
{
    // Kept as a member because paintEvent takes its colours and glass level from it.
    m_environment = MacControlEnvironment::of(this);
    const int padding = qRound(m_environment.scaled(Padding));
    m_row->setContentsMargins(padding, padding, padding, padding);
    m_row->setSpacing(qRound(m_environment.scaled(Spacing)));
    const QFont font = m_environment.font(TextPoints, QFont::Normal);
    m_label->setFont(font);
    QPalette colours = m_label->palette();
    colours.setColor(QPalette::WindowText, m_environment.colour(MacPalette::danger));
    m_label->setPalette(colours);
    // The symbol is a square as high as one line of the notice's font, so it grows with the text.
    const int symbolSide = QFontMetrics(font).height();
    m_symbol->setFixedSize(symbolSide, symbolSide);
    // The panel has to be followed first, since refreshPanel() reads m_panel.
    followPanel(MacEnvironment::value<MacPanelStateKey>(this));
    refreshPanel();
}

void MacPageNotice::followPanel(MacPanelState* panel)
{
    // This runs on every environment refresh; connecting again to a panel already followed would
    // make refreshPanel() run more than once for each signal.
    if (!MacEnvironment::follow(m_panel, panel, this) || !panel)
        return;
    connect(panel, &MacPanelState::visibleChanged, this, &MacPageNotice::refreshPanel);
    connect(panel, &MacPanelState::sheetChanged, this, &MacPageNotice::refreshPanel);
    connect(panel, &MacPanelState::entriesChanged, this, &MacPageNotice::refreshPanel);
    connect(panel, &MacPanelState::pinChanged, this, &MacPageNotice::refreshPanel);
}

void MacPageNotice::refreshPanel()
{
    // Without a panel the notice counts as not pinned and stays clickable, but has no
    // announcement.
    const bool pinned = m_panel && m_panel->pin();
    // The two settings go together: the attribute makes Qt pass over the notice and its children,
    // and the cleared mark keeps its rectangle out of the collected regions.
    setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    MacInteractiveRegions::setInteractive(this, !pinned);
    const bool onShownPage = m_panel && m_panel->visible() && !m_panel->sheet()
        && m_panel->page() == MacEnvironment::value<MacPanelPageKey>(this);
    const std::optional<QString> announcement = onShownPage ? std::optional(text()) : std::nullopt;
    // A change that leaves the announcement as it was, such as pinning while the page is shown,
    // neither emits nor alerts again.
    if (announcement == m_announcement)
        return;
    m_announcement = announcement;
    Q_EMIT announcementChanged(m_announcement);
    if (m_shownOnce)
        announce();
}

void MacPageNotice::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows need no alert here: on returning to the page the announcement goes from none to
    // the text, and refreshPanel() announces that.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    announce();
}

void MacPageNotice::announce() const
{
    // Nothing is sent while the page is not shown or no assistive technology is active.
    if (!m_announcement || !QAccessible::isActive())
        return;
    // The cast is needed because QAccessibleEvent takes a non-const object.
    QAccessibleEvent alert(const_cast<MacPageNotice*>(this), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MacPageNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    const QColor wash = m_environment.colour(MacPalette::dangerWash);
    painter.fillPath(shape, withOpacity(wash, washOpacity(m_environment.glass)));

    // The "minus.circle" symbol, drawn in the text colour.
    const QRectF symbol = QRectF(m_symbol->geometry()).adjusted(1, 1, -1, -1);
    // The line width follows the symbol's size but stays at least 1. A 16 pixel symbol widget
    // leaves 14 after the margin, which gives a stroke of about 1.17.
    const qreal stroke = std::max<qreal>(1, symbol.width() / 12);
    painter.setPen(QPen(m_environment.colour(MacPalette::danger), stroke, Qt::SolidLine, Qt::RoundCap));
    // A pen is centred on its outline, so half the stroke is taken off each side to keep the ring
    // inside the symbol's rectangle.
    painter.drawEllipse(symbol.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    // The bar leaves 0.3 of the width free at each end: for a width of 14 that is 4.2 on either
    // side and a bar of 5.6.
    const qreal inset = symbol.width() * 0.3;
    painter.drawLine(QPointF(symbol.left() + inset, symbol.center().y()),
                     QPointF(symbol.right() - inset, symbol.center().y()));
}
