/*
 * Lists the speakers known to the hub, in short or expanded form, and lets the user pick one by
 * mouse or keyboard. Hub signals lead to stateChanged(), which updates m_order if its inputs
 * changed, and then to refresh(), which drops, fills and places the rows. Panel changes take the
 * same path through followPanel() and pageChanged(). The row group passes its keys and focus to
 * handleKey() and setGroupFocused(), which move the ring kept in m_keyboardRow. Clicks and the
 * confirming keys meet in choose(), which folds the list, starts a switch if one is needed and
 * reports the collapse.
 */
#include "home/MacOutputRows.h"

#include "design/MacEnvironment.h"
#include "home/MacPageBody.h"
#include "home/MacSpeakerSection.h"
#include "home/detail/OutputRowWidgets.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowSpacing = 1;

}  // namespace

MacOutputRows::MacOutputRows(MacHubModel* hub, CollapseHandler onCollapse, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_onCollapse(std::move(onCollapse))
    , m_state(hub->state())
{
    setObjectName(u"speaker-rows"_s);
    OutputRowGroup::Hooks hooks;
    hooks.key = [this](int key) { return handleKey(key); };
    hooks.focus = [this](bool focused) { setGroupFocused(focused); };
    m_group = new OutputRowGroup(std::move(hooks));
    m_group->setObjectName(u"speaker-row-group"_s);
    m_group->setAccessibleName(localized("Speaker"));
    m_rowLayout = new QVBoxLayout(m_group);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(RowSpacing);
    m_rowLayout->setAlignment(Qt::AlignTop);

    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(u"speaker-row-scroller"_s);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->viewport()->setAutoFillBackground(false);
    // The scroll area takes no focus itself, which leaves keyboard handling to the group inside
    // it.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setWidget(m_group);
    m_group->setAutoFillBackground(false);  // after setWidget, which turns it on

    m_fold = new OutputFoldButton(this);
    m_fold->setObjectName(u"speaker-show-more"_s);
    connect(m_fold, &QAbstractButton::clicked, this, &MacOutputRows::toggleExpanded);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_scroller);
    column->addWidget(m_fold);

    // These two signals can change the order of the rows. The three after them only change how
    // rows look or whether they can be pressed, so they go straight to refresh().
    connect(hub, &MacHubModel::stateChanged, this, &MacOutputRows::stateChanged);
    connect(hub, &MacHubModel::selectedMacSpeakerChanged, this, &MacOutputRows::stateChanged);
    connect(hub, &MacHubModel::changingSpeakerChanged, this, &MacOutputRows::refresh);
    connect(hub, &MacHubModel::requestedSpeakerIDChanged, this, &MacOutputRows::refresh);
    connect(hub, &MacHubModel::skippingChanged, this, &MacOutputRows::refresh);
    MacEnvironment::observe(this, [this] { followEnvironment(); });
    // Fills the list for the first time, as no signal may have come yet.
    stateChanged();
}

QStringList MacOutputRows::knownIDs(const HubState& state)
{
    QStringList ids;
    for (const Device& device : state.devices)
        ids.append(device.id);
    // The selected speaker is listed even if the hub has no device for it: devices a and b with
    // speaker c give a, b, c.
    if (!state.speaker.isEmpty() && !ids.contains(state.speaker))
        ids.append(state.speaker);
    return ids;
}

QString MacOutputRows::status(const Device* device, bool selected)
{
    // Selection wins over the connection state, so a selected speaker that is offline or missing
    // still reads as selected. For others, an empty `online` means unknown, not offline.
    if (selected)
        return localized("Selected");
    if (!device)
        return localized("Unavailable");
    if (!device->online)
        return localized("Status unknown");
    return *device->online ? localized("Online") : localized("Offline");
}

QStringList MacOutputRows::knownIDs() const
{
    return m_state ? knownIDs(*m_state) : QStringList();
}

bool MacOutputRows::expanded() const
{
    return m_panel && m_panel->speakersExpanded();
}

QStringList MacOutputRows::visibleIDs() const
{
    return expanded() ? m_order.all : m_order.shortlist;
}

int MacOutputRows::hiddenCount() const
{
    const OrderInputs inputs = orderInputs();
    // The count comes from a copy, so asking for it never reorders the live list. It is the same
    // in both forms: with 7 known speakers and a shortlist of 4 it is 3, also while all 7 are
    // shown.
    MacSpeakerOrder copy = m_order;
    copy.update(inputs.known, inputs.speaker, inputs.thisComputer, false);
    return std::max<int>(0, int(inputs.known.size() - copy.shortlist.size()));
}

QWidget* MacOutputRows::group() const
{
    return m_group;
}

MacOutputRows::OrderInputs MacOutputRows::orderInputs() const
{
    if (!m_state)
        return {};
    // These values are all that updateOrder() feeds into the order, so comparing them as a whole
    // shows whether it is due for an update.
    return {knownIDs(*m_state), m_state->speaker, m_hub->macSpeakerID()};
}

void MacOutputRows::followEnvironment()
{
    m_appearance = MacEnvironment::value<MacAppearancePreferencesKey>(this);
    followPanel(MacEnvironment::value<MacPanelStateKey>(this));
}

void MacOutputRows::followPanel(MacPanelState* panel)
{
    // The environment can call this repeatedly; without the early return each call would connect
    // the slots once more.
    if (!MacEnvironment::follow(m_panel, panel, this))
        return;
    // Seeded from the current page, so a panel already on the home page does not count as arriving
    // there at its next change.
    m_onHome = panel && panel->page() == MacPanelPage::home;
    if (panel) {
        connect(panel, &MacPanelState::speakersExpandedChanged, this, &MacOutputRows::refresh);
        connect(panel, &MacPanelState::entriesChanged, this, &MacOutputRows::pageChanged);
    }
    refresh();
}

// The order follows the hub's devices, its speaker and this computer's device; coming back to
// the home page makes it afresh unless the user is moving through the list.
void MacOutputRows::stateChanged()
{
    // When the hub has no state, the last one is kept and the rows stay.
    if (const std::optional<HubState>& state = m_hub->state())
        m_state = state;
    const OrderInputs inputs = orderInputs();
    if (inputs != m_orderInputs) {
        m_orderInputs = inputs;
        updateOrder(false);
    }
    refresh();
}

void MacOutputRows::pageChanged()
{
    const bool onHome = m_panel && m_panel->page() == MacPanelPage::home;
    // Only the step from another page to home counts; further changes while on the home page do
    // not reorder the rows.
    const bool arrived = onHome && !m_onHome;
    // Recorded also when focus holds back the new order, so an arrival skipped for that reason is
    // not made up for later.
    m_onHome = onHome;
    if (arrived && !m_groupFocused) {
        updateOrder(true);
        refresh();
    }
}

void MacOutputRows::updateOrder(bool reset)
{
    const OrderInputs inputs = orderInputs();
    m_order.update(inputs.known, inputs.speaker, inputs.thisComputer, reset);
}

void MacOutputRows::choose(const QString& id, bool fromKeyboard)
{
    const std::optional<Pairing> pairing = m_hub->pairing();
    if (!pairing || m_hub->skipping() || m_hub->changingSpeaker() || !m_state)
        return;
    const Device* device = m_state->device(id);
    // `online` is optional, so this turns away devices of unknown state as well as those known to
    // be offline.
    if (!device || device->online != true)
        return;
    // The picker may go with its rows as it closes, so what follows keeps no hold on them.
    const bool keyboard = fromKeyboard || m_groupFocused;
    // Choosing the speaker already in use starts no switch, but still folds the list and reports
    // the collapse.
    const bool switching = id != m_state->speaker;
    const CollapseHandler onCollapse = m_onCollapse;
    const QPointer<MacOutputRows> self(this);
    if (m_panel)
        foldSpeakers(*m_panel, m_appearance);
    if (switching) {
        AsyncTask::start("speaker switch", [hub = QPointer(m_hub), pairing = *pairing, id](CancelToken token) {
            return switchChosenSpeaker(hub, pairing, id, token);
        });
    }
    if (self)
        self->setKeyboardRow(std::nullopt);
    if (onCollapse)
        onCollapse(keyboard);
}

bool MacOutputRows::handleKey(int key)
{
    const QStringList visible = visibleIDs();
    if (visible.isEmpty() || !m_state)
        return false;
    // A keyboard row that is no longer visible gives way to the hub's speaker.
    const QString current =
        m_keyboardRow && visible.contains(*m_keyboardRow) ? *m_keyboardRow : m_state->speaker;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(current, true);
        // The key counts as handled even if choose() turns the row down.
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // indexOf() gives -1 for a speaker that is not visible, which is raised to 0. The clamp
        // stops at the ends without wrapping: with three rows, Down on index 2 gives 3, which
        // becomes 2 again.
        const qsizetype at = std::max<qsizetype>(0, visible.indexOf(current));
        const qsizetype next = std::clamp<qsizetype>(at + (key == Qt::Key_Down ? 1 : -1), 0, visible.size() - 1);
        const QString id = visible.at(next);
        setKeyboardRow(id);
        if (m_panel)
            m_panel->setFocusID(u"speaker-row-"_s + id);
        return true;
    }
    default:
        return false;
    }
}

void MacOutputRows::toggleExpanded()
{
    if (!m_panel)
        return;
    m_panel->setSpeakersExpanded(!m_panel->speakersExpanded());
    // Expanding is finished here, as the panel's signal is connected to refresh().
    if (m_panel->speakersExpanded())
        return;
    // Folding makes the order afresh, and the rows must then be placed again to show it.
    updateOrder(true);
    refresh();
    // Focus stays on the button as the rows it showed go away.
    m_fold->setFocus(Qt::OtherFocusReason);
}

void MacOutputRows::setGroupFocused(bool focused)
{
    if (focused == m_groupFocused)
        return;
    // Set before the ring moves, because setKeyboardRow() draws a ring only while the group has
    // focus.
    m_groupFocused = focused;
    if (!focused) {
        setKeyboardRow(std::nullopt);
        return;
    }
    const QStringList visible = visibleIDs();
    if (m_state && visible.contains(m_state->speaker))
        setKeyboardRow(m_state->speaker);
    else
        setKeyboardRow(visible.isEmpty() ? std::nullopt : std::optional(visible.constFirst()));
}

void MacOutputRows::setKeyboardRow(const std::optional<QString>& id)
{
    if (id == m_keyboardRow)
        return;
    m_keyboardRow = id;
    // Every row is told, so the old ring goes as the new one appears. An empty id matches no key
    // and clears them all.
    for (auto each = m_rows.cbegin(); each != m_rows.cend(); ++each)
        each.value()->setRing(m_groupFocused && id == each.key());
    // A row exists only once it has been shown, so the lookup can come back empty.
    if (id)
        if (OutputRow* ringed = m_rows.value(*id))
            MacPageBody::centreIn(*m_scroller, *ringed);
}

OutputRow* MacOutputRows::rowFor(const QString& id)
{
    if (OutputRow* known = m_rows.value(id))
        return known;
    auto* made = new OutputRow(m_group);
    made->setObjectName(u"speaker-"_s + id);
    // The id is captured by value, while m_groupFocused is read at the click to tell whether the
    // keyboard was in use.
    connect(made, &QAbstractButton::clicked, this, [this, id] { choose(id, m_groupFocused); });
    m_rows.insert(id, made);
    return made;
}

void MacOutputRows::refreshRow(OutputRow& row, const QString& id) const
{
    const Device* device = m_state ? m_state->device(id) : nullptr;
    OutputRow::Facts facts;
    facts.selected = m_state && id == m_state->speaker;
    facts.online = device && device->online == true;
    facts.requested = m_hub->requestedSpeakerID() == id;
    facts.thisComputer = m_hub->macSpeakerID() == id;
    if (device) {
        // The distance from the start of the list is the device's index, 2 for the third device.
        // The hub's names are matched by that index, so they are used only if both lists have the
        // same length; otherwise the device works out its own name.
        const qsizetype at = device - m_state->devices.constData();
        const QStringList& names = m_hub->deviceDisplayNames();
        facts.name = names.size() == m_state->devices.size() ? names.at(at) : device->displayName(m_state->devices);
        facts.badge = device->kindBadge();
    } else {
        facts.name = m_state ? m_state->deviceDisplayName(id) : id;
    }
    facts.status = status(device, facts.selected);
    row.setFacts(facts);
    // The same conditions under which choose() turns a row down: not known to be online, or a
    // switch or skip under way.
    row.setEnabled(facts.online && !m_hub->changingSpeaker() && !m_hub->skipping());
    row.setRing(m_groupFocused && m_keyboardRow == id);
}

void MacOutputRows::refresh()
{
    const QStringList visible = visibleIDs();
    // Rows of devices the hub no longer knows go; the others are kept for when they show again.
    for (auto each = m_rows.begin(); each != m_rows.end();) {
        if (m_order.all.contains(each.key())) {
            ++each;
            continue;
        }
        delete each.value();
        // erase() returns the next position, which is why only the other branch advances the
        // iterator.
        each = m_rows.erase(each);
    }
    // Must run before placeRows(), which expects a row in m_rows for each visible id; rowFor()
    // makes the missing ones.
    for (const QString& id : visible)
        refreshRow(*rowFor(id), id);
    placeRows(visible);

    const int hidden = hiddenCount();
    m_fold->setVisible(hidden >= 1);
    m_fold->present(expanded(), hidden);
    // A ring on a row that is now hidden would leave the keyboard on something the user cannot
    // see.
    if (m_keyboardRow && !visible.contains(*m_keyboardRow))
        setKeyboardRow(std::nullopt);
}

void MacOutputRows::placeRows(const QStringList& visible)
{
    // A box layout shows its items in the order they were added, so all rows are taken out and the
    // visible ones added again in their current order. The others stay as hidden children.
    for (auto each = m_rows.cbegin(); each != m_rows.cend(); ++each) {
        m_rowLayout->removeWidget(each.value());
        each.value()->setVisible(visible.contains(each.key()));
    }
    for (const QString& id : visible)
        m_rowLayout->addWidget(m_rows.value(id));
    // Applies the changes at once, so that the size hint read next counts the new rows.
    m_rowLayout->activate();
    const int rowsHeight = m_rowLayout->sizeHint().height();
    const bool scrolls = expanded();
    m_scroller->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Folded, the area is exactly as high as its rows, so nothing needs scrolling: three rows of
    // 30 with a spacing of 1 give 92. Expanded, it stops growing at ExpandedMaximumHeight and
    // scrolls from there.
    m_scroller->setFixedHeight(scrolls ? std::min(rowsHeight, ExpandedMaximumHeight) : rowsHeight);
    m_scroller->setVisible(!visible.isEmpty());
}
