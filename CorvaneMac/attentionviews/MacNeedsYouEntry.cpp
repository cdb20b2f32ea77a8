/*
 * Draws the tinted row that counts what waits on the user and opens it on a click. The model's
 * signals, and each showing, run refresh(), which recounts and hides the row at zero. The panel
 * and the colours come from the environment: on a change refreshEnvironment() takes the colours,
 * follows the current panel and applies its pin. A click goes through open(), which picks between
 * the thread page and the needs page.
 */
#include "attentionviews/MacNeedsYouEntry.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacPaletteAliases.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 10;

constexpr SymbolTagLook CountLook{
    .textPoints = 11, .weight = QFont::Bold, .monospacedDigits = true, .horizontalPadding = 7, .verticalPadding = 2};

}  // namespace

MacNeedsYouEntry::MacNeedsYouEntry(MacAttentionModel* attention, MacThreadsModel* threads, QWidget* parent)
    : HoverButton(parent)
    , m_attention(attention)
    , m_threads(threads)
    , m_countTag(new SymbolTag(CountLook))
    , m_chevron(new SymbolTag(SymbolTagLook::symbol(10)))
{
    setObjectName(u"needs-you"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 8, 11, 8);
    row->setSpacing(8);
    auto* symbol = new SymbolTag(SymbolTagLook::symbol(13));
    symbol->setSymbol(u"exclamationmark.circle.fill"_s);
    symbol->setInk({MacContentPalette::warning});
    row->addWidget(symbol);
    row->addWidget(fixedSizeText(localized("Needs you"), 12.5, QFont::DemiBold, MacContentPalette::warning));
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    m_countTag->setObjectName(u"needs-you-count"_s);
    m_countTag->setInk({MacContentPalette::warning});
    m_countTag->setFill(PaletteTint{MacContentPalette::warning, 0.18});
    row->addWidget(m_countTag);
    m_chevron->setSymbol(u"chevron.right"_s);
    m_chevron->setInk({MacContentPalette::warning, 0.8});
    row->addWidget(m_chevron);
    // Keyboard activation arrives through clicked as well, so open() is the single way in.
    connect(this, &QAbstractButton::clicked, this, &MacNeedsYouEntry::open);
    if (m_attention) {
        connect(m_attention, &MacAttentionModel::needsChanged, this, &MacNeedsYouEntry::refresh);
        connect(m_attention, &MacAttentionModel::approvalsChanged, this, &MacNeedsYouEntry::refresh);
    }
    refresh();
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

// Approvals are counted under the word "threads" too: 2 threads and 1 approval give "3 threads
// need you".
QString MacNeedsYouEntry::label(qsizetype count)
{
    return count == 1 ? localized("One thread needs you") : localized("%1 threads need you").arg(count);
}

void MacNeedsYouEntry::refresh()
{
    // A missing model counts as nothing waiting, which hides the row.
    m_count = m_attention ? m_attention->needs().size() + m_attention->pendingApprovals().size() : 0;
    m_countTag->setText(QString::number(m_count));
    setAccessibleName(label(m_count));
    // Nothing waits: no row at all, no space taken.
    setVisible(m_count > 0);
}

// The recount can reach zero and hide the row again. When something still waits, refresh() asks a
// visible row to show, which changes nothing, so this does not repeat itself.
void MacNeedsYouEntry::showEvent(QShowEvent* event)
{
    HoverButton::showEvent(event);
    // Approvals expire without a signal: a new showing counts again.
    refresh();
}

void MacNeedsYouEntry::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    // The panel is followed before the pin is read, because refreshPin() looks at m_panel.
    followPanel(MacEnvironment::value<MacPanelStateKey>(this));
    refreshPin();
    update();
}

// Keeps one pinChanged connection, to the current panel. The early return prevents a second
// connection to the same panel, and the disconnect keeps a replaced panel from driving the row.
void MacNeedsYouEntry::followPanel(MacPanelState* panel)
{
    if (m_panel == panel)
        return;
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (panel)
        connect(panel, &MacPanelState::pinChanged, this, &MacNeedsYouEntry::refreshPin);
}

// No panel counts as not pinned. The mouse attribute and the interactive region change together,
// so that both agree on whether the row takes the mouse.
void MacNeedsYouEntry::refreshPin()
{
    const bool pinned = m_panel && m_panel->pin();
    setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    MacInteractiveRegions::setInteractive(this, !pinned);
}

void MacNeedsYouEntry::hoverChanged()
{
    update();
}

void MacNeedsYouEntry::open()
{
    if (!m_attention || !m_panel)
        return;
    // The short way needs a single waiting thread, a threads model and a known session card. If
    // one is missing, as with two waiting threads, control falls through to the needs page.
    if (const std::optional<InboxThread> single = m_attention->singleNeed(); single && m_threads) {
        if (const std::optional<SessionCard> card = m_attention->knownSessionCard(*single)) {
            // Selecting comes first, so the thread page opens on the chosen thread.
            m_threads->select(*card);
            m_panel->open(MacPanelPage::thread, u"needs-you"_s);
            return;
        }
    }
    m_panel->open(MacPanelPage::needs, u"needs-you"_s);
}

void MacNeedsYouEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    const QColor warning = m_environment.colour(MacContentPalette::warning);
    // The layers go from bottom to top: the wash, whose opacity depends on the glass setting, the
    // hover tint, the outline and the focus ring.
    ControlPainting::fillRounded(painter, shape, CornerRadius,
                                 withOpacity(m_environment.colour(MacContentPalette::warningWash),
                                             MacPageNotice::washOpacity(m_environment.glass)));
    if (isHovering())
        ControlPainting::fillRounded(painter, shape, CornerRadius, withOpacity(warning, 0.08));
    // Hovering strengthens the outline from 0.3 to 0.5 on top of the extra tint.
    ControlPainting::strokeInside(painter, shape, CornerRadius, withOpacity(warning, isHovering() ? 0.5 : 0.3), 1);
    // Drawn last, so the ring lies over the outline, which follows the same rounded shape.
    if (MacFocusRing::shows(*this))
        ControlPainting::strokeInside(painter, shape, CornerRadius,
                                      m_environment.colour(m_environment.theme.swatches.focus),
                                      ControlPainting::FocusRingWidth);
}
