#pragma once

#include "threads/MacThreadHistoryModel.h"
#include "threads/ThreadSearch.h"

#include <QPointer>
#include <QWidget>

class AgentFilterButton;
class MacArchiveFilterControl;
class MacThreadsModel;
class MachineMenuButton;
class MachineNameLabel;
class QMenu;

// The threads page's filter bar: the machine menu (a label for one machine, nothing for none), the
// agent-thread filter button and the archive filter. With the agent filter shown it takes one row
// when all fits the width, else two rows with the agent filter alone on the second. It keeps no
// state: refresh() shows the models' values, and every choice goes to the models. Machine and
// archive choices run to their end even when the bar goes.
class MacThreadFilterBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int Spacing = 6;

    // The model must outlive the bar.
    explicit MacThreadFilterBar(MacThreadsModel* threads, QWidget* parent = nullptr);

    static bool showsAgentFilter(AgentThreadFilter filter, int agentThreadCount);
    static bool showsArchiveFilter(bool supported, MacThreadHistoryModel::ArchiveFilter filter);
    // The page shows the bar only then.
    static bool showsFilterBar(const MacThreadHistoryModel& history, AgentThreadFilter filter, int agentThreadCount);
    // The machine the menu shows: the scope's, else the first one; none without machines.
    static std::optional<MachineInfo> currentMachine(const MacThreadHistoryModel& history);
    // The machine's name, then its tags ("Offline", "Read-only") in parentheses.
    static QString machineItemTitle(const MachineInfo& machine);

    // Shows the models' values; agentThreadCount is MacThreadsModel::agentThreadCount().
    void refresh(int agentThreadCount);
    bool isTwoRows() const { return m_twoRows; }
    MachineMenuButton* machineMenu() const { return m_machineMenu; }
    MachineNameLabel* machineLabel() const { return m_machineLabel; }
    AgentFilterButton* agentFilter() const { return m_agentFilter; }
    MacArchiveFilterControl* archiveFilter() const { return m_archive; }
    // The agent filter's context menu as it is now.
    QMenu* agentMenu() const { return m_agentMenu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* machineView() const;
    int oneRowWidth() const;
    int rowHeight() const;
    bool twoRowsAt(int width) const;
    void arrange();
    void refreshMachineMenu(const MacThreadHistoryModel& history);
    void refreshAgentFilter(int agentThreadCount);
    void showAgentMenu(QPoint globalPosition);
    void chooseAgentFilter(AgentThreadFilter filter);

    QPointer<MacThreadsModel> m_threads;
    MachineMenuButton* m_machineMenu;
    MachineNameLabel* m_machineLabel;
    AgentFilterButton* m_agentFilter;
    MacArchiveFilterControl* m_archive;
    QMenu* m_agentMenu;
    bool m_twoRows = false;
};
