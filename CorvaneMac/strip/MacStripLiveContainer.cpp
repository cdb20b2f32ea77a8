/*
 * Feeds the strip's live view with session rows and machines from the thread history, once at
 * construction and again on each change signal.
 */
#include "strip/MacStripLiveContainer.h"

#include "live/MacHubModel.h"
#include "live/MacLocalPlayback.h"
#include "speaker/MacGlowVisualModel.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QDir>
#include <QStackedLayout>

#include <memory>
#include <utility>

MacStripLiveContainer::MacStripLiveContainer(MacHubModel& hub, MacPushToTalk& talk, MacThreadsModel& threads,
                                             MacStripModel& model, MacStripLiveView::Services services,
                                             std::function<bool()> canTalk, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_threads(threads)
{
    MacStripLiveView::Inputs inputs;
    // Captures nothing of the container and works out the folder anew on each call.
    inputs.meterRoot = [] { return MacLocalPlayback::speakerRoot(QDir::homePath()); };
    inputs.canTalk = std::move(canTalk);
    m_view = new MacStripLiveView({hub, talk, model}, services, std::move(inputs),
                                  std::make_unique<MacGlowVisualModel>(), this);
    auto* layout = new QStackedLayout(this);
    layout->addWidget(m_view);
    // Filled once by hand, since the signals connected below tell only of later changes.
    syncSessions();
    syncMachines();

    const MacThreadHistoryModel& history = m_threads.history();
    connect(&history, &MacThreadHistoryModel::rowsChanged, this, &MacStripLiveContainer::syncSessions);
    connect(&m_hub, &MacHubModel::sessionsChanged, this, &MacStripLiveContainer::syncSessions);
    connect(&history, &MacThreadHistoryModel::machinesChanged, this, &MacStripLiveContainer::syncMachines);
}

// The rows depend on both the history and the hub's sessions, so a signal from either recomputes
// the whole list and replaces the view's old one.
void MacStripLiveContainer::syncSessions()
{
    m_view->setExtraSessions(m_threads.history().displayRows(m_hub.sessions()));
}

void MacStripLiveContainer::syncMachines()
{
    m_view->setMachines(m_threads.history().machines());
}
