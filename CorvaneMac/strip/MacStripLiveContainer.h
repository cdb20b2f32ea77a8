#pragma once

#include "strip/MacStripLiveView.h"

#include <QWidget>

#include <functional>

class MacHubModel;
class MacPushToTalk;
class MacStripModel;
class MacThreadsModel;

// What the strip window hosts: the strip's live view over the application's models, given the
// thread history's rows merged with the hub's sessions and the history's machines, both kept
// current, the local speaker agent's meter folder and a fresh glow. The view reads the
// low-resource value from the window it is shown in. Owns only the view.
class MacStripLiveContainer final : public QWidget {
    Q_OBJECT

public:
    // The models must outlive the container.
    MacStripLiveContainer(MacHubModel& hub, MacPushToTalk& talk, MacThreadsModel& threads, MacStripModel& model,
                          MacStripLiveView::Services services, std::function<bool()> canTalk,
                          QWidget* parent = nullptr);

    MacStripLiveView& liveView() const { return *m_view; }

private:
    void syncSessions();
    void syncMachines();

    MacHubModel& m_hub;
    MacThreadsModel& m_threads;
    MacStripLiveView* m_view = nullptr;
};
