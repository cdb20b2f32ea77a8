/*
 * Shows one outgoing message together with how far its delivery has got. The constructor builds
 * the widgets for the possible delivery states once; afterwards a state change only updates
 * contents and toggles visibility. New data comes in through the setter, which stores it and
 * redraws, and button presses go out as signals without changing the state here. Scaling follows a
 * separate path, in which the environment observer reapplies spacing and margins and leaves the
 * message alone.
 */
#include "threaddetail/MacPendingBubble.h"

#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "platform/StringTable.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

// The preferred free width on the leading side of the bubble.
constexpr qreal LeadingRoom = 36;

}  // namespace

// The column layout is created without a parent and gets one when it is added to the row. The
// symbol starts without a name or ink, since both depend on the state and are set when it is
// shown.
MacPendingBubble::MacPendingBubble(PendingMessage pending, QWidget* parent)
    : QWidget(parent)
    , m_pending(std::move(pending))
    , m_column(new QVBoxLayout)
    , m_bubble(new SurfaceBox({{RowShape::Kind::bubble, 14, 4, true},
                               surfaceInk(Palette::surface, 1, Palette::ink, 0.08),
                               paletteInk(Palette::separator)},
                              this))
    , m_text(new TextView({12.5, QFont::Normal}, paletteInk(Palette::ink, 0.85), m_bubble))
    , m_symbol(new SymbolView(QString(), 12, noInk(), m_bubble))
    , m_sending(new MacProgressGlyph(m_bubble))
    , m_send(new MacButton(localized("Send"), MacPrimaryButtonStyle{}, m_bubble))
    , m_retry(new MacButton(localized("Try again"), MacSecondaryButtonStyle{}, m_bubble))
    , m_failure(new QWidget(this))
    , m_failureTitle(new TextView({11, QFont::DemiBold}, paletteInk(Palette::danger), m_failure))
    , m_failureDetail(new TextView({10.5, QFont::Normal}, paletteInk(Palette::secondaryInk), m_failure))
{
    // The name is set only here, so a bubble has to stay with the pending message it was made for;
    // a message with another id needs its own bubble.
    setObjectName(u"pending-"_s + QString::number(m_pending.id));
    m_text->setObjectName(u"pending-text"_s);
    m_send->setObjectName(u"pending-send"_s);
    m_retry->setObjectName(u"pending-retry"_s);
    m_sending->setAccessibleName(localized("Sending"));
    m_text->setLines(0);
    m_failureTitle->setLines(0);
    m_failureDetail->setLines(0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The spacer may grow, so it takes up spare width and pushes the column to the right edge.
    row->addSpacerItem(new QSpacerItem(int(LeadingRoom), 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addLayout(m_column);
    m_column->addWidget(m_bubble, 0, Qt::AlignRight);
    m_column->addWidget(m_failure, 0, Qt::AlignRight);

    auto* bubbleRow = new QHBoxLayout(m_bubble);
    bubbleRow->addWidget(m_text, 1, Qt::AlignVCenter);
    // The four state elements share the place after the text; visibility decides which one appears
    // there.
    for (QWidget* element : {static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_sending),
                             static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_retry)})
        bubbleRow->addWidget(element, 0, Qt::AlignVCenter);
    auto* failure = new QVBoxLayout(m_failure);
    failure->addWidget(m_failureTitle, 0, Qt::AlignRight);
    failure->addWidget(m_failureDetail, 0, Qt::AlignRight);

    // The signals carry no message, so a receiver that needs it reads it from the bubble.
    connect(m_send, &QAbstractButton::clicked, this, &MacPendingBubble::confirmRequested);
    connect(m_retry, &QAbstractButton::clicked, this, &MacPendingBubble::retryRequested);
    // Registered after the layouts exist, because the callback reads the layouts of both the
    // bubble and the failure block.
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    showPending();
}

void MacPendingBubble::setPending(const PendingMessage& pending)
{
    // An unchanged state returns early, so repeated updates cost no redraw.
    if (pending == m_pending)
        return;
    m_pending = pending;
    showPending();
}

void MacPendingBubble::showPending()
{
    m_text->setText(m_pending.text);
    // The state is a variant holding one alternative at a time, so at most one of symbol, spinner,
    // "Send" and "Try again" is visible. A failure that allows no retry shows none of them in the
    // bubble, only the block below.
    const auto* sent = std::get_if<PendingMessage::Sent>(&m_pending.state);
    const auto* failed = std::get_if<PendingMessage::Failed>(&m_pending.state);
    const bool queued = std::holds_alternative<PendingMessage::QueuedOffline>(m_pending.state);
    const bool symbol = sent || queued;
    const bool sending = std::holds_alternative<PendingMessage::Sending>(m_pending.state);
    const bool send = std::holds_alternative<PendingMessage::ConfirmationRequired>(m_pending.state);
    const bool retry = failed && failed->retry;
    // In the other states the symbol keeps its old picture, which does no harm because it is
    // hidden just below.
    if (symbol) {
        m_symbol->setSymbol(sent ? u"checkmark.circle.fill"_s : u"icloud.slash"_s);
        m_symbol->setInk(sent ? paletteInk(Palette::success) : paletteInk(Palette::ink, 0.6));
        // The state's label is read, never drawn.
        m_symbol->setAccessibleName(sent ? sent->text : localized("Queued offline"));
    }
    m_symbol->setVisible(symbol);
    m_sending->setVisible(sending);
    m_send->setVisible(send);
    m_retry->setVisible(retry);
    m_failure->setVisible(failed != nullptr);
    // The title and detail are emptied when there is no failure, so the hidden block holds no text
    // from an earlier one.
    m_failureTitle->setText(failed ? failed->title : QString());
    m_failureDetail->setText(failed ? failed->detail.value_or(QString()) : QString());
    // A failure without a detail hides that line, so no empty row is left under the title.
    m_failureDetail->setVisible(failed && failed->detail);
}

void MacPendingBubble::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // Layout spacing is a whole number, so the scaled value is rounded.
    m_column->setSpacing(qRound(environment.scaled(5)));
    setRowMetrics(m_bubble->layout(), environment, 11, 8, 8);
    setRowMetrics(m_failure->layout(), environment, 4, 0, 2);
}
