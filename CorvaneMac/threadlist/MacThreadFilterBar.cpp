/*
 * Shows the filters of the thread list as a hand-placed bar: a machine menu or plain machine name,
 * an agent filter and an archive filter. refresh reads the threads model, decides which controls
 * are present, rewrites their faces and menus and then arranges them in one row or two. Choices
 * flow the other way: the agent filter is set on the model directly, while machine and archive
 * choices run as tasks on its history. The bar connects to no signal of the model, so its owner
 * has to call refresh after a change.
 */
#include "threadlist/MacThreadFilterBar.h"

#include "design/MacMenuItems.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threadlist/MacArchiveFilterControl.h"
#include "threadlist/MachineSymbolName.h"
#include "threadlist/detail/FilterButtons.h"
#include "threads/MacThreadsModel.h"

#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int FaceHeight = 24;

// The machine menu's keys: one item scopes the history to every machine, each other carries its
// machine's origin after a prefix, so that no origin the hub names can pass for the first.
const QString AllMachinesKey = u"all"_s;
const QString MachineKeyPrefix = u"machine:"_s;

// The history's choices, each run to its end by a task of its own.
QCoro::Task<> selectAll(QPointer<MacThreadHistoryModel> history, CancelToken token)
{
    // The history is held weakly and may be gone by the time this body runs; the choice then ends
    // without effect. The two coroutines below work the same way.
    if (history)
        co_await history->selectAllMachines(std::move(token));
}

QCoro::Task<> selectMachine(QPointer<MacThreadHistoryModel> history, QString origin, CancelToken token)
{
    if (history)
        co_await history->selectMachine(std::move(origin), std::move(token));
}

QCoro::Task<> setFilter(QPointer<MacThreadHistoryModel> history, MacThreadHistoryModel::ArchiveFilter filter,
                        CancelToken token)
{
    if (history)
        co_await history->setFilter(filter, std::move(token));
}

}  // namespace

MacThreadFilterBar::MacThreadFilterBar(MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_threads(threads)
    , m_machineMenu(new MachineMenuButton(this))
    , m_machineLabel(new MachineNameLabel(this))
    , m_agentFilter(new AgentFilterButton(this))
    , m_archive(new MacArchiveFilterControl(this))
    , m_agentMenu(new QMenu(this))
{
    setObjectName(u"threads-filter-bar"_s);
    m_machineMenu->setAccessibleName(localized("Machine"));
    m_machineMenu->setMenu(new QMenu(m_machineMenu));
    m_agentFilter->setAccessibleName(localized("AI agent threads"));
    m_agentFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    m_agentMenu->setObjectName(u"threads-agent-filter-menu"_s);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one from three different pointer types.
    for (QWidget* control :
         {static_cast<QWidget*>(m_machineMenu), static_cast<QWidget*>(m_agentFilter), static_cast<QWidget*>(m_archive)})
        MacInteractiveRegions::setInteractive(control);

    connect(m_agentFilter, &QAbstractButton::clicked, this, [this] {
        // A click switches between two of the three filters: from onlyAgents or includeAgents back
        // to hideAgents, and from hideAgents to onlyAgents. Mixing agent threads with the main
        // ones is reached through the context menu.
        if (m_threads)
            chooseAgentFilter(m_agentFilter->isActive() ? AgentThreadFilter::hideAgents
                                                        : AgentThreadFilter::onlyAgents);
    });
    connect(m_agentFilter, &QWidget::customContextMenuRequested, this,
            [this](QPoint position) { showAgentMenu(m_agentFilter->mapToGlobal(position)); });
    // The menus keep their items across refreshes; an item says which it is by its key.
    connect(m_machineMenu->menu(), &QMenu::triggered, this, [this](QAction* item) {
        if (!m_threads)
            return;
        const QString key = MacMenuItems::keyOf(*item);
        // The task gets the history itself and nothing of the bar, so it does not depend on the
        // bar still existing.
        const QPointer history(&m_threads->history());
        if (key == AllMachinesKey) {
            AsyncTask::start("all machines",
                             [history](CancelToken token) { return selectAll(history, std::move(token)); });
            return;
        }
        // Drops the prefix: "machine:alpha" becomes "alpha". A machine whose origin is "all"
        // arrives as "machine:all" and so does not match the test above.
        const QString origin = key.mid(MachineKeyPrefix.size());
        AsyncTask::start("machine choice", [history, origin](CancelToken token) {
            return selectMachine(history, origin, std::move(token));
        });
    });
    connect(m_agentMenu, &QMenu::triggered, this, [this](QAction* item) {
        // Maps the key back by comparing it with the raw value of each filter, the same value
        // refreshAgentFilter used as the key. A key that matches none changes nothing.
        for (const AgentThreadFilter filter : AllAgentThreadFilters) {
            if (rawValue(filter) == MacMenuItems::keyOf(*item))
                chooseAgentFilter(filter);
        }
    });
    connect(m_archive, &MacArchiveFilterControl::selectionRequested, this,
            [this](MacThreadHistoryModel::ArchiveFilter filter) {
                if (!m_threads)
                    return;
                AsyncTask::start("archive filter",
                                 [history = QPointer(&m_threads->history()), filter](CancelToken token) {
                                     return setFilter(history, filter, std::move(token));
                                 });
            });
}

bool MacThreadFilterBar::showsAgentFilter(AgentThreadFilter filter, int agentThreadCount)
{
    // The control stays while its filter is anything but the default, even with no agent threads,
    // so that the user can switch back: a count of 0 with onlyAgents shows it, 0 with hideAgents
    // hides it.
    return agentThreadCount > 0 || filter != AgentThreadFilter::hideAgents;
}

bool MacThreadFilterBar::showsArchiveFilter(bool supported, MacThreadHistoryModel::ArchiveFilter filter)
{
    // Follows the same rule: without support for archives the control still shows while the filter
    // is not active, or there would be no way back to the active threads.
    return supported || filter != MacThreadHistoryModel::ArchiveFilter::active;
}

bool MacThreadFilterBar::showsFilterBar(const MacThreadHistoryModel& history, AgentThreadFilter filter,
                                        int agentThreadCount)
{
    // One machine is enough to show the bar, although it then offers a name and no menu.
    return !history.machines().isEmpty() || showsArchiveFilter(history.supported(), history.filter())
        || showsAgentFilter(filter, agentThreadCount);
}

// Falls back to the first machine when the scope names none or names one that is no longer listed.
// The result is empty just when the list is, which refreshMachineMenu relies on.
std::optional<MachineInfo> MacThreadFilterBar::currentMachine(const MacThreadHistoryModel& history)
{
    const QList<MachineInfo>& machines = history.machines();
    if (machines.isEmpty())
        return std::nullopt;
    if (const std::optional<QString>& origin = history.scope().machine) {
        const auto found = std::ranges::find(machines, *origin, &MachineInfo::origin);
        if (found != machines.end())
            return *found;
    }
    return machines.first();
}

// Appends the tags in one pair of brackets: a machine named "Studio" that is offline and cannot
// start threads reads "Studio (Offline, Read-only)", and one without tags keeps its bare name.
QString MacThreadFilterBar::machineItemTitle(const MachineInfo& machine)
{
    QStringList tags;
    if (!machine.online)
        tags.append(localized("Offline"));
    if (machine.start == false)
        tags.append(localized("Read-only"));
    return tags.isEmpty() ? machine.name : machine.name + u" ("_s + tags.join(u", "_s) + u')';
}

void MacThreadFilterBar::refresh(int agentThreadCount)
{
    if (!m_threads)
        return;
    const MacThreadHistoryModel& history = m_threads->history();
    refreshMachineMenu(history);
    refreshAgentFilter(agentThreadCount);
    m_archive->setVisible(showsArchiveFilter(history.supported(), history.filter()));
    m_archive->setSelection(history.filter());
    // Both calls are needed after the visibility and faces are settled: updateGeometry tells the
    // parent layout that the size hints may have changed, and arrange places the controls even if
    // the bar keeps its size and gets no resize event.
    updateGeometry();
    arrange();
}

void MacThreadFilterBar::refreshMachineMenu(const MacThreadHistoryModel& history)
{
    const QList<MachineInfo>& machines = history.machines();
    // No machine hides both views, one shows the label, two or more show the menu. machineView
    // depends on the two never being shown together.
    m_machineLabel->setVisible(machines.size() == 1);
    m_machineMenu->setVisible(machines.size() > 1);
    if (machines.size() == 1)
        m_machineLabel->setMachine(machines.first().name, machineSymbolName(machines.first()), machines.first().online);
    if (machines.size() < 2)
        return;
    const bool all = history.scope().isAll();
    // The list holds at least two machines here, so currentMachine has a value to dereference.
    const MachineInfo current = *currentMachine(history);
    if (all)
        m_machineMenu->setFace(localized("All devices"), u"rectangle.stack"_s, true);
    else
        m_machineMenu->setFace(current.name, machineSymbolName(current), current.online);

    QList<MacMenuItems::Item> items{{AllMachinesKey, localized("All devices"), u"rectangle.stack"_s, all},
                                    MacMenuItems::Item::separator()};
    // The mark compares with the scope itself and not with currentMachine's fallback: if the
    // scoped origin is missing from the list, the button shows the first machine but no machine is
    // marked.
    for (const MachineInfo& machine : machines)
        items.append({MachineKeyPrefix + machine.origin,
                      machineItemTitle(machine),
                      {},
                      history.scope().machine == machine.origin});
    MacMenuItems::show(*m_machineMenu->menu(), items);
}

void MacThreadFilterBar::refreshAgentFilter(int agentThreadCount)
{
    // Read without a test of m_threads, which refresh has already made; a new caller would have to
    // make it too.
    const AgentThreadFilter filter = m_threads->agentFilter();
    const bool active = filter != AgentThreadFilter::hideAgents;
    m_agentFilter->setVisible(showsAgentFilter(filter, agentThreadCount));
    m_agentFilter->setFace(filter == AgentThreadFilter::includeAgents ? localized("With agents") : localized("Agents"),
                           agentThreadCount, active);
    m_agentFilter->setAccessibleDescription(active ? localized("Showing") : localized("Hidden"));
    m_agentFilter->setToolTip(
        active ? localized(
            "Showing AI-created agent threads. Click to return to main threads, or right-click for options.")
               : localized("AI-created agent threads are hidden (%1). Click to view them, or right-click for options.")
                     .arg(agentThreadCount));

    const std::pair<AgentThreadFilter, const char*> choices[] = {
        {AgentThreadFilter::hideAgents, "Hide agent threads"},
        {AgentThreadFilter::onlyAgents, "Agent threads only"},
        {AgentThreadFilter::includeAgents, "Mix with main threads"},
    };
    QList<MacMenuItems::Item> items;
    for (const auto& [value, text] : choices)
        items.append({rawValue(value), localized(text), value == filter ? u"checkmark"_s : QString(), {}});
    MacMenuItems::show(*m_agentMenu, items);
}

void MacThreadFilterBar::showAgentMenu(QPoint globalPosition)
{
    m_agentMenu->popup(globalPosition);
}

void MacThreadFilterBar::chooseAgentFilter(AgentThreadFilter filter)
{
    if (m_threads)
        m_threads->setAgentFilter(filter);
}

QWidget* MacThreadFilterBar::machineView() const
{
    // isHidden tells whether the control itself was hidden, whereas isVisible would also be false
    // while the parent is not yet on screen and would make the bar measure as empty.
    if (!m_machineMenu->isHidden())
        return m_machineMenu;
    return m_machineLabel->isHidden() ? nullptr : m_machineLabel;
}

int MacThreadFilterBar::oneRowWidth() const
{
    // Each present control and the flexible gap, spaced 6 apart; the gap takes no width of its own.
    int width = 0;
    // Starts at one for the flexible gap. Controls 120, 80 and 150 wide add up to 350 with four
    // items, so three spacings of 6 bring the row to 368.
    int items = 1;
    for (const QWidget* control :
         {static_cast<const QWidget*>(machineView()), static_cast<const QWidget*>(m_agentFilter),
          static_cast<const QWidget*>(m_archive)}) {
        if (control && !control->isHidden()) {
            width += control->sizeHint().width();
            ++items;
        }
    }
    return width + Spacing * (items - 1);
}

int MacThreadFilterBar::rowHeight() const
{
    // The row is never lower than a face, and a taller archive filter raises it. Both rows of a
    // wrapped bar use this height.
    return std::max(FaceHeight, m_archive->isHidden() ? 0 : m_archive->sizeHint().height());
}

bool MacThreadFilterBar::twoRowsAt(int width) const
{
    // The agent filter is the one control that can move down, so without it the bar stays in one
    // row and the machine view shrinks instead. With a one-row width of 368, a bar 368 wide keeps
    // one row and one of 367 takes two.
    return !m_agentFilter->isHidden() && oneRowWidth() > width;
}

QSize MacThreadFilterBar::sizeHint() const
{
    return {oneRowWidth(), rowHeight()};
}

QSize MacThreadFilterBar::minimumSizeHint() const
{
    // The width of 0 lets a parent make the bar narrower than its one-row hint, which is when
    // wrapping or shrinking sets in.
    return {0, rowHeight()};
}

int MacThreadFilterBar::heightForWidth(int width) const
{
    // With a row height of 24, two rows take 2 * 24 + 6 = 54.
    return twoRowsAt(width) ? 2 * rowHeight() + Spacing : rowHeight();
}

void MacThreadFilterBar::resizeEvent(QResizeEvent*)
{
    arrange();
}

void MacThreadFilterBar::arrange()
{
    m_twoRows = twoRowsAt(width());
    const int row = rowHeight();
    const auto place = [&](QWidget* control, int left, int top, int width) {
        // Centres a control in its row by its hinted height: one 20 high in a row of 24 starts 2
        // below the row's top.
        control->setGeometry(left, top + (row - control->sizeHint().height()) / 2, width, control->sizeHint().height());
    };
    // The archive filter and the agent filter keep their width; the machine menu takes what is left.
    int right = width();
    // Placement works inwards from the right: in a bar 368 wide, an archive filter of 150 starts
    // at 218 and leaves right at 212, the limit for everything to its left.
    if (!m_archive->isHidden()) {
        right -= m_archive->sizeHint().width();
        place(m_archive, right, 0, m_archive->sizeHint().width());
        right -= Spacing;
    }
    int left = 0;
    const int agentWidth = m_agentFilter->sizeHint().width();
    const bool agentInFirstRow = !m_agentFilter->isHidden() && !m_twoRows;
    // Room for the agent filter is held back only while it shares the first row; on the second row
    // it takes nothing from the machine view.
    const int reserved = agentInFirstRow ? agentWidth + Spacing : 0;
    if (QWidget* machine = machineView()) {
        // The last Spacing belongs to the flexible gap, as in oneRowWidth. With right at 212 and
        // an agent filter of 80, 212 - 86 - 6 leaves 120, just the hint of a machine view that
        // wide. The lower bound of 0 keeps a very narrow bar from asking for a negative width, and
        // the upper one keeps the view from stretching.
        const int width = std::clamp(right - reserved - Spacing, 0, machine->sizeHint().width());
        place(machine, 0, 0, width);
        left = width + Spacing;
    }
    // Without a machine view left is still 0, so the agent filter starts at the bar's edge. When
    // wrapped, it goes to the left edge of the second row, one Spacing below the first.
    if (agentInFirstRow)
        place(m_agentFilter, left, 0, agentWidth);
    else if (!m_agentFilter->isHidden())
        place(m_agentFilter, 0, row + Spacing, agentWidth);
}
