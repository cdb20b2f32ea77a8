/*
 * Works out which controls the panel's top row shows and keeps its widgets in step with that.
 * Signals from the panel state, the hub and the threads, as well as changed inputs, all end in
 * refresh(), which gathers the facts, lets the pure decide() choose the slots and then applies the
 * result. Most widgets are made once and only shown or hidden, while the thread title and its
 * controls are rebuilt whenever the selected thread model changes. Visibility changes go through
 * showSlot(), which skips slots already in the wanted state and fades in new ones; the pin alone
 * is set directly.
 */
#include "panelroot/MacPanelHeader.h"

#include "attention/MacAttentionModel.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "live/MacHubModel.h"
#include "panelroot/MacThreadHeader.h"
#include "panelroot/detail/MacStatusPill.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPinButton.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal Spacing = 10;
constexpr qreal TitlePoints = 15;
constexpr qreal GlyphPoints = 11;
// Has to stay above 0: showSlot() connects to the finished signal after fadeIn() has started the
// animation, and a zero duration would finish before that.
constexpr int FadeMilliseconds = 200;

// Only the title comes from outside this rule set when no other rule applies.
QString plainTitle(const MacPanelHeaderInputs& inputs, const MacPanelHeaderSlots::Facts& facts)
{
    // Tested first, so talk on the capture page keeps this title even in the permission phase.
    if (inputs.captureTalk || facts.page == MacPanelPage::home)
        return u"Corvane"_s;
    // One entry means that pairing is the whole stack, as in a first setup; with two or more it
    // was opened from another page. decide() uses the same limit for Close.
    if (facts.page == MacPanelPage::pairing)
        return facts.entryCount < 2 ? localized("Set up Corvane") : localized("Replace pairing");
    if (facts.page == MacPanelPage::capture && inputs.talkPhase == MacTalkPhase::permission)
        return localized("Allow microphone");
    return MacPanelState::title(facts.page);
}

// The first match wins, so one trailing control shows at most. On a reachable home page with
// status level 0 the connection pill is left out, and the later tests decide.
MacHeaderTrailing trailingFor(const MacPanelHeaderInputs& inputs, const MacPanelHeaderSlots::Facts& facts)
{
    if (inputs.pinnedPresentation)
        return MacHeaderTrailing::none;
    if (facts.page == MacPanelPage::thread && facts.threadSelected)
        return MacHeaderTrailing::threadActions;
    if (facts.page == MacPanelPage::home && facts.hubReachable && inputs.status.level != 0)
        return MacHeaderTrailing::connection;
    // Home's own heading says that the hub cannot be reached.
    if (inputs.captureTalk)
        return MacHeaderTrailing::statusPill;
    return MacHeaderTrailing::none;
}

// An icon button of the header: the secondary style with its glyph at `points`·s.
MacButton* iconButton(const QString& symbol, qreal points, QFont::Weight weight, QWidget* parent)
{
    const MacButtonStyle secondary = MacSecondaryButtonStyle{.icon = true};
    // The style is kept by the button and called after this function has returned, so everything
    // it needs is captured by value. The font is asked for at each call and so follows the
    // environment passed in.
    const MacButtonStyle style = [secondary, points, weight](const MacButtonState& state,
                                                             const MacControlEnvironment& environment) {
        MacButtonFace face = secondary(state, environment);
        face.font = environment.font(points, weight);
        return face;
    };
    auto* button = new MacButton(QString(), style, parent);
    button->setIcon(macSymbol(symbol));
    MacInteractiveRegions::setInteractive(button);
    return button;
}

}  // namespace

MacPanelHeaderSlots MacPanelHeaderSlots::decide(const MacPanelHeaderInputs& inputs, const Facts& facts)
{
    MacPanelHeaderSlots slots;
    slots.back = inputs.showBack;
    slots.threadTitle = facts.page == MacPanelPage::thread && facts.threadSelected;
    // The title stays empty while the thread's own block replaces it. A thread page without a
    // selected thread falls back to the plain title.
    if (!slots.threadTitle)
        slots.title = plainTitle(inputs, facts);
    slots.trailing = trailingFor(inputs, facts);
    // Away from home the pin shows only while it is set, which leaves a way to unset it there. A
    // sheet hides it on every page.
    slots.pin = (facts.page == MacPanelPage::home || facts.pin) && !facts.sheetShown;
    // A pinned presentation has neither button. Otherwise pairing with 1 entry has Close, and with
    // 2 entries it has not; home has Close until a sheet covers it, and Collapse only if the hub
    // is also paired.
    if (!inputs.pinnedPresentation) {
        slots.collapse = facts.page == MacPanelPage::home && facts.hubPaired && !facts.sheetShown;
        slots.close = (facts.page == MacPanelPage::pairing && facts.entryCount < 2)
            || (facts.page == MacPanelPage::home && !facts.sheetShown);
    }
    return slots;
}

MacPanelHeader::MacPanelHeader(MacPanelState& panel, MacHubModel& hub, MacThreadsModel* threads,
                               MacAttentionModel* attention, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_hub(hub), m_threads(threads), m_attention(attention), m_clock(clock)
{
    setObjectName(u"panelHeader"_s);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);

    m_back = iconButton(u"chevron.backward"_s, 13, QFont::DemiBold, this);
    m_back->setObjectName(u"back"_s);
    m_back->setAccessibleName(localized("Back"));
    m_back->setToolTip(localized("Back"));
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_panel.goBack(); });

    m_title = new QLabel(this);
    m_title->setObjectName(u"title"_s);
    // A title is shown literally, even if it contains something that looks like markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAccessibleDescription(localized("Heading"));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    m_connection = new MacStatusPill(true, this);
    m_connection->setObjectName(u"connection"_s);
    m_connection->setAccessibleDescription(localized("Opens Health"));
    MacInteractiveRegions::setInteractive(m_connection);
    connect(m_connection, &QAbstractButton::clicked, this,
            [this] { m_panel.open(MacPanelPage::health, u"connection"_s); });
    m_statusPill = new MacStatusPill(false, this);
    m_statusPill->setObjectName(u"status"_s);

    m_pin = new MacPinButton(u"pin"_s, this);
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        m_panel.setPin(!m_panel.pin());
        m_panel.collapseSpeakersWhenPinned();
    });

    m_collapse = iconButton(u"arrow.down.right.and.arrow.up.left"_s, GlyphPoints, QFont::DemiBold, this);
    m_collapse->setObjectName(u"collapse"_s);
    m_collapse->setAccessibleName(localized("Collapse", "MacStrip"));
    m_collapse->setAccessibleDescription(localized("Shows a small strip that stays on screen", "MacStrip"));
    m_collapse->setToolTip(localized("Collapse to a small strip", "MacStrip"));
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_panel.hooks().collapse(); });

    m_close = iconButton(u"xmark"_s, GlyphPoints, QFont::DemiBold, this);
    m_close->setObjectName(u"close"_s);
    m_close->setAccessibleName(localized("Close"));
    m_close->setToolTip(localized("Close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_panel.dismiss(); });

    // The list gives the order in the row, and the title alone stretches. Hiding each slot
    // explicitly matters: a child that was never hidden already counts as visible to its parent,
    // so showSlot() would take it for shown and skip its fade.
    for (QWidget* slot : std::initializer_list<QWidget*>{m_back, m_title, m_connection, m_statusPill, m_pin,
                                                         m_collapse, m_close}) {
        m_row->addWidget(slot, slot == m_title ? 1 : 0, Qt::AlignVCenter);
        slot->setVisible(false);
    }

    for (const auto changed : {&MacPanelState::entriesChanged, &MacPanelState::sheetChanged})
        connect(&m_panel, changed, this, &MacPanelHeader::refresh);
    connect(&m_panel, &MacPanelState::pinChanged, this, &MacPanelHeader::refresh);
    connect(&m_panel, &MacPanelState::pointerInsideChanged, this, &MacPanelHeader::refresh);
    connect(&m_hub, &MacHubModel::reachableChanged, this, &MacPanelHeader::refresh);
    connect(&m_hub, &MacHubModel::pairingChanged, this, &MacPanelHeader::refresh);
    connect(&m_hub, &MacHubModel::sessionsChanged, this, &MacPanelHeader::refresh);
    if (m_threads) {
        connect(m_threads, &MacThreadsModel::changed, this, &MacPanelHeader::refresh);
        // The thread title gets its list of rows from the history, so a change there has to reach
        // it too.
        connect(&m_threads->history(), &MacThreadHistoryModel::rowsChanged, this, &MacPanelHeader::refresh);
    }
    MacEnvironment::observe(this, [this] { applyMetrics(); });
    // Comes last because it touches every slot made above.
    refresh();
}

MacPanelHeader::~MacPanelHeader() = default;

void MacPanelHeader::setInputs(const MacPanelHeaderInputs& inputs)
{
    // The root sends inputs on every render, so equal ones stop here. Changes in the models arrive
    // through their own signals and don't depend on this call.
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    refresh();
}

MacThreadModel* MacPanelHeader::selectedThread() const
{
    // Null without a threads model, after that model is destroyed, or when it has no selected
    // model.
    return m_threads ? m_threads->selectedModel() : nullptr;
}

MacPanelHeaderSlots::Facts MacPanelHeader::facts() const
{
    return {
        .page = m_panel.page(),
        .entryCount = m_panel.entries().size(),
        .pin = m_panel.pin(),
        .sheetShown = m_panel.sheet().has_value(),
        .hubReachable = m_hub.reachable(),
        .hubPaired = m_hub.pairing().has_value(),
        .threadSelected = selectedThread() != nullptr,
    };
}

void MacPanelHeader::refresh()
{
    // The decision comes first, because it tells whether thread views are needed; they must then
    // exist before their visibility is set below. In a pinned presentation a selected thread keeps
    // its title, and its controls are made but stay hidden.
    m_slots = MacPanelHeaderSlots::decide(m_inputs, facts());
    refreshThreadViews(m_slots.threadTitle || m_slots.trailing == MacHeaderTrailing::threadActions
                           ? selectedThread()
                           : nullptr);
    m_title->setText(m_slots.title);
    m_connection->setStatus(m_inputs.status);
    m_statusPill->setStatus(m_inputs.status);
    m_pin->setPinned(m_panel.pin());
    m_pin->setRevealed(m_panel.pointerInside());

    showSlot(m_back, m_slots.back);
    showSlot(m_title, !m_slots.threadTitle);
    if (m_threadTitle) {
        m_threadTitle->refresh();
        showSlot(m_threadTitle, m_slots.threadTitle);
    }
    if (m_threadActions)
        showSlot(m_threadActions, m_slots.trailing == MacHeaderTrailing::threadActions);
    showSlot(m_connection, m_slots.trailing == MacHeaderTrailing::connection);
    showSlot(m_statusPill, m_slots.trailing == MacHeaderTrailing::statusPill);
    // The pin is revealed by its own fade, never by the slot's.
    m_pin->setVisible(m_slots.pin);
    showSlot(m_collapse, m_slots.collapse);
    showSlot(m_close, m_slots.close);
}

void MacPanelHeader::refreshThreadViews(MacThreadModel* thread)
{
    // Comparing the models alone is not enough. When the shown model is destroyed, m_shownThread
    // turns null by itself and equals a null `thread` while the old views still exist; the second
    // test sees them and lets them be deleted.
    if (m_shownThread == thread && (thread != nullptr) == (m_threadTitle != nullptr))
        return;
    delete m_threadTitle;
    delete m_threadActions;
    m_threadTitle = nullptr;
    m_threadActions = nullptr;
    m_shownThread = thread;
    if (!thread)
        return;
    m_threadTitle = new MacThreadHeaderTitle(*thread, this);
    // m_threads is set here, since `thread` came from it. The rows are worked out at each call, so
    // the title doesn't hold an old list.
    m_threadTitle->setAmong([this] { return m_threads->history().displayRows(m_hub.sessions()); });
    m_threadActions = new MacThreadHeaderActions(*thread, *m_threads, m_attention, m_panel, m_clock, this);
    // Positions are looked up because the first insertion shifts the second. With Back at 0, the
    // title at 1 and the connection pill at 2, the thread title goes to 2, the pill moves to 3,
    // and the controls take 3 in front of it.
    m_row->insertWidget(m_row->indexOf(m_title) + 1, m_threadTitle, 1);
    m_row->insertWidget(m_row->indexOf(m_connection), m_threadActions, 0, Qt::AlignVCenter);
    // Both start hidden so that showSlot() in refresh() sees a change and fades them in.
    m_threadTitle->hide();
    m_threadActions->hide();
}

void MacPanelHeader::applyMetrics()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // The layout takes whole pixels, so a scaled spacing of 12.5 becomes 12.
    m_row->setSpacing(int(environment.scaled(Spacing)));
    m_title->setFont(environment.font(TitlePoints, QFont::Bold));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, environment.colour(MacPalette::ink));
    m_title->setPalette(palette);
    MacGlassTextShadow::apply(m_title, environment.glass);
}

void MacPanelHeader::showSlot(QWidget* slot, bool shown)
{
    // Asks whether the slot would show once the header does, so the answer also holds while the
    // header itself is hidden. Leaving early keeps repeated refreshes from restarting a fade.
    if (slot->isVisibleTo(this) == shown)
        return;
    // Hidden with the focus, a slot would hand it on as if the user had tabbed, ringing the next.
    QWidget* focused = QApplication::focusWidget();
    if (!shown && focused && (focused == slot || slot->isAncestorOf(focused)))
        focused->clearFocus();
    slot->setVisible(shown);
    const bool reduced = MacEnvironment::value<MacLowResourceKey>(this) || MacEnvironment::value<MacReduceMotionKey>(this);
    // Hiding takes effect at once, and the plain title also appears without a fade.
    if (!shown || reduced || slot == m_title)
        return;
    // A new slot fades in. A slot whose text has a glass shadow fades through it, since a widget
    // has room for one effect; any other gets an effect that goes once it is fully shown.
    if (auto* shadow = qobject_cast<MacGlassTextShadow*>(slot->graphicsEffect())) {
        fadeIn(shadow, "contentOpacity", slot);
        return;
    }
    auto* fade = new QGraphicsOpacityEffect(slot);
    slot->setGraphicsEffect(fade);
    QPropertyAnimation* animation = fadeIn(fade, "opacity", slot);
    // Removing the effect deletes it and lets the slot paint directly again. With the slot as
    // context, the connection ends if the slot is deleted first.
    connect(animation, &QPropertyAnimation::finished, slot, [slot] { slot->setGraphicsEffect(nullptr); });
}

// The animation belongs to the slot and deletes itself when it stops, so callers may use the
// returned pointer only right away, not keep it. Starting it applies the value 0 immediately, so
// the slot doesn't flash at full opacity first.
QPropertyAnimation* MacPanelHeader::fadeIn(QObject* effect, const QByteArray& property, QWidget* slot)
{
    auto* animation = new QPropertyAnimation(effect, property, slot);
    animation->setDuration(FadeMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}
