/*
 * Counts the approvals and secret requests that have not expired and shows them in a banner that
 * keeps itself current. New requests and the timer both lead to recount, which takes the wall
 * time, updates the counts, aims the timer at the next expiry and refreshes the widgets. Whether
 * the banner was closed is kept in the panel state, not here, so Close takes effect when the
 * panel's signal brings refresh round again. The wash and the symbol are painted by the notice
 * itself, beneath the banner's child widgets.
 */
#include "home/MacPendingNotice.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextLabel.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int Padding = 12;
constexpr int Spacing = 10;
constexpr int LineSpacing = 4;
constexpr int SymbolSide = 18;
constexpr qreal CornerRadius = 10;
constexpr qreal WashFloor = 0.55;

// A NaN fails the comparison and is not counted. Positive infinity is counted and does not run
// out, which is why nextExpiry has to leave it out when aiming the timer.
int countAfter(const QList<double>& expiries, double now)
{
    return int(std::count_if(expiries.cbegin(), expiries.cend(), [now](double expiry) { return expiry > now; }));
}

}  // namespace

MacPendingNotice::MacPendingNotice(const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_banner(new QWidget(this))
    , m_symbol(new QWidget(m_banner))
    // Texts too long for the row wrap onto more lines rather than being cut.
    , m_title(&(new MacTextLabel(QString(), MacTextLabel::Font::headlineSemibold, MacPalette::warning, m_banner))->wrapping())
    , m_subtitle(&(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary, m_banner))->wrapping())
    , m_review(new MacButton(localized("Review"), MacSecondaryButtonStyle(), m_banner))
    , m_close(new MacButton(localized("Close"), MacSecondaryButtonStyle(), m_banner))
{
    setObjectName(u"pending-notice"_s);
    m_banner->setObjectName(u"pending-banner"_s);
    m_symbol->setFixedSize(SymbolSide, SymbolSide);
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_review->setObjectName(u"pending-review"_s);
    m_review->setAccessibleName(m_review->text());
    m_close->setObjectName(u"pending-close"_s);
    m_close->setAccessibleName(localized("Dismiss pending requests notice"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(LineSpacing);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(Padding, Padding, Padding, Padding);
    row->setSpacing(Spacing);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addSpacing(3);
    row->addWidget(m_review, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_banner);

    connect(m_review, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->open(MacPanelPage::needs, u"home-attention"_s);
    });
    // This only sets the panel's flag; the banner is hidden by refresh, which is connected to the
    // flag's change signal. Without a panel the click does nothing.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_panel)
            m_panel->setPendingNoticeDismissed(true);
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MacPendingNotice::recount);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

MacPendingNotice::Counts MacPendingNotice::counts(const MacPendingRequests& pending, double now)
{
    return {countAfter(pending.approvals, now), countAfter(pending.secrets, now)};
}

// Two approvals and one secret request give "2 approvals · 1 secret request"; a kind with none is
// left out. Both counts at zero would give "0 secret requests", but refresh asks for the text only
// while the banner is shown, which needs at least one request.
QString MacPendingNotice::countText(const Counts& counts)
{
    const QString approvals = counts.approvals == 1 ? localized("%1 approval").arg(counts.approvals)
                                                    : localized("%1 approvals").arg(counts.approvals);
    const QString secrets = counts.secrets == 1 ? localized("%1 secret request").arg(counts.secrets)
                                                : localized("%1 secret requests").arg(counts.secrets);
    if (counts.approvals >= 1 && counts.secrets >= 1)
        return localized("%1 · %2").arg(approvals, secrets);
    return counts.approvals >= 1 ? approvals : secrets;
}

// A secret request decides the line even when approvals wait too; the Review button still shows in
// that case, since refresh ties it to the approvals alone.
QString MacPendingNotice::subtitle(const Counts& counts)
{
    return counts.secrets >= 1 ? localized("Open on iPhone") : localized("Review in Needs attention");
}

QString MacPendingNotice::symbol(const Counts& counts)
{
    return counts.approvals >= 1 && counts.secrets == 0 ? u"checkmark.shield"_s : u"iphone"_s;
}

// Both lists are searched in full, so they need no order. With now at 100, approvals at 90 and 160
// and a secret at 130, the answer is 130; with nothing finite ahead it is empty and the timer
// stops.
std::optional<double> MacPendingNotice::nextExpiry(const MacPendingRequests& pending, double now)
{
    std::optional<double> next;
    for (const QList<double>* list : {&pending.approvals, &pending.secrets}) {
        for (const double expiry : *list) {
            if (std::isfinite(expiry) && expiry > now && (!next || expiry < *next))
                next = expiry;
        }
    }
    return next;
}

int MacPendingNotice::timerInterval(double expiry, double now)
{
    const double seconds = std::clamp(expiry - now, 0.0, LongestWaitSeconds);
    // Rounding up keeps the timer from being set short of the expiry, when the request would still
    // count: 0.2504 seconds becomes 251 milliseconds. The least value of 1 avoids a zero-interval
    // timer, and the longest wait, 86,400,000 milliseconds, fits an int. When a wait is cut to a
    // day, the recount at its end aims again.
    return std::max(1, int(std::ceil(seconds * 1000)));
}

void MacPendingNotice::setPending(const MacPendingRequests& pending)
{
    // Equal requests are skipped only once a count has been made, so a first call with empty lists
    // still sets m_lastCounts, against which later changes are judged.
    if (pending == m_pending && m_lastCounts)
        return;
    m_pending = pending;
    recount();
}

void MacPendingNotice::recount()
{
    const double now = m_clock.wallSeconds();
    // m_counts is set before the panel is told to reopen the notice, because that change can call
    // refresh, which reads it. m_lastCounts must be replaced only after the comparison. A count
    // that falls through expiry reopens the notice as well, while swapping one request for another
    // of the same kind leaves it closed.
    m_counts = counts(m_pending, now);
    // A change of the counts, not the first count, opens a closed notice again.
    if (m_lastCounts && *m_lastCounts != m_counts && m_panel)
        m_panel->setPendingNoticeDismissed(false);
    m_lastCounts = m_counts;
    aimTimer(now);
    refresh();
}

void MacPendingNotice::aimTimer(double now)
{
    const std::optional<double> next = nextExpiry(m_pending, now);
    if (!next) {
        m_timer.stop();
        return;
    }
    // Starting a running timer restarts it with the new interval, so one timer serves both lists.
    m_timer.start(timerInterval(*next, now));
}

bool MacPendingNotice::bannerShown() const
{
    const bool dismissed = m_panel && m_panel->pendingNoticeDismissed();
    return !dismissed && m_counts.approvals + m_counts.secrets >= 1;
}

void MacPendingNotice::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    // The signals are connected only when follow answers true and there is a panel; refresh runs
    // either way, because the control environment may have changed.
    if (MacEnvironment::follow(m_panel, MacEnvironment::value<MacPanelStateKey>(this).data(), this) && m_panel) {
        connect(m_panel, &MacPanelState::pendingNoticeDismissedChanged, this, &MacPendingNotice::refresh);
        connect(m_panel, &MacPanelState::pinChanged, this, &MacPendingNotice::refresh);
    }
    refresh();
}

void MacPendingNotice::refresh()
{
    const bool shown = bannerShown();
    m_banner->setVisible(shown);
    if (shown) {
        m_title->setText(countText(m_counts));
        m_subtitle->setText(subtitle(m_counts));
        m_review->setVisible(m_counts.approvals >= 1);
        m_banner->setAccessibleName(m_title->text());
    }
    const bool pinned = m_panel && m_panel->pin();
    // While pinned, the notice and its banner let the mouse through, and the banner is also
    // withdrawn from the interactive regions. A hidden banner is withdrawn too.
    setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    MacInteractiveRegions::setInteractive(m_banner, shown && !pinned);
    // Hiding the banner or changing its texts alters the size the notice needs, so the parent
    // layout is told. The update repaints the wash and symbol, which no child widget draws.
    updateGeometry();
    update();
}

void MacPendingNotice::paintEvent(QPaintEvent*)
{
    if (!m_banner->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_banner->geometry()), CornerRadius, CornerRadius);
    const QColor wash = m_environment.colour(MacPalette::warningWash);
    painter.fillPath(shape, withOpacity(wash, glassFillOpacity(m_environment.glass, WashFloor)));
    // m_symbol draws nothing and only reserves room in the row. Its geometry is relative to the
    // banner, so it is moved by the banner's position into the notice's coordinates. The empty
    // source rectangle below means the whole pixmap.
    const QRectF place = QRectF(m_symbol->geometry()).translated(m_banner->pos());
    painter.drawPixmap(place, macTintedSymbol(symbol(m_counts), m_environment.colour(MacPalette::warning), place.width(),
                                              devicePixelRatioF()),
                       QRectF());
}
