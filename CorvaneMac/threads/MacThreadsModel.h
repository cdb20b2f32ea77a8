#pragma once

#include "content/MacThreadAttachmentCache.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"
#include "threads/MacThreadModel.h"
#include "threads/ThreadModelCache.h"
#include "threads/ThreadSearch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Clock;
class MacHubModel;
class MacLocalSTTManager;
class MacThreadHistoryModel;
class MacThreadModel;

// What the thread list asks of the application; each answers harmlessly until it installs its own.
struct MacThreadsHooks {
    // A capture may start now: false while the screen is locked, its state is unknown or the
    // screensaver runs.
    std::function<bool()> captureIsAllowed = [] { return true; };
    // The panel shows the thread page now, with no confirmation over it, on an unlocked screen.
    std::function<bool()> panelIsVisible = [] { return true; };
};

// The thread list's model: the search and the agent-thread filter of the threads page, the
// selected thread and the way back through opened sub-threads, the application-wide history, one
// cached model per opened thread (keyed by the card's id: origin, U+001F, thread) and whether a
// thread can be started. Everything per pairing starts over whenever the hub model's pairing
// generation moves. Main thread only. Every published field announces each change through its
// own signal and then changed(); so does the history, through changed().
class MacThreadsModel final : public QObject {
    Q_OBJECT

public:
    using AgentThreadFilter = ::AgentThreadFilter;

    // What the model works with besides the hub model; each must outlive the model.
    struct Services {
        // The application's speech-to-text manager, handed to every thread model.
        MacLocalSTTManager* localSTT = nullptr;
        // Without one, the system's wall time.
        const Clock* clock = nullptr;
        // What every thread's dictation and voice sends use.
        MacThreadModel::VoiceServices voice{};
    };

    // The hub model must outlive the threads model.
    MacThreadsModel(MacHubModel& hub, Services services, QObject* parent = nullptr);
    explicit MacThreadsModel(MacHubModel& hub, QObject* parent = nullptr) : MacThreadsModel(hub, Services{}, parent) {}
    ~MacThreadsModel() override;

    // Replaces every hook at once.
    void install(MacThreadsHooks hooks);
    const MacThreadsHooks& hooks() const { return m_hooks; }

    MacHubModel& hub() const { return m_hub; }
    MacThreadHistoryModel& history() const { return *m_history; }
    // The attachment images of every open thread, of the hub model's current pairing generation.
    MacThreadAttachmentCache& attachmentCache() { return m_attachmentCache; }

    // Published fields.
    // The search text of the threads page, as typed.
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    AgentThreadFilter agentFilter() const { return m_agentFilter; }
    void setAgentFilter(AgentThreadFilter filter);
    const std::optional<SessionCard>& selected() const { return m_selected; }
    // The threads to go back to, the most recent last.
    const QList<SessionCard>& subthreadStack() const { return m_subthreadStack; }
    // The cached thread models, owned by this model.
    const QHash<QString, MacThreadModel*>& models() const { return m_models.models(); }
    // Some machine can start a new thread.
    bool canStart() const { return m_canStart; }
    // canStart was settled since the last pairing change.
    bool capabilityChecked() const { return m_capabilityChecked; }

    // The model of the card's thread, made and cached on first use, and now the most recently used.
    MacThreadModel& modelFor(const SessionCard& card);
    // The cached model of the selected thread; none without a selection. Never makes one.
    MacThreadModel* selectedModel() const;

    // Selects the card and forgets the way back; leaving another thread stops its dictation and
    // pauses its voice draft's countdown.
    void select(const SessionCard& card);
    // Opens a sub-thread and remembers the current thread to go back to.
    void openSubthread(const SessionCard& card);
    // Goes back to the last remembered thread; false when there is none.
    bool popSubthread();

    // What the threads page lists: the history's display rows for the hub's live sessions that
    // pass the agent filter and match the search. Made afresh on every call; only the rows'
    // folded texts are kept from one call to the next.
    QList<SessionCard> visibleRows() const;
    // Agent threads among the display rows that match the search, whatever the filter.
    int agentThreadCount() const;
    // While agent threads are hidden and a search is entered, the agent threads it matches.
    int hiddenMatchingAgentCount() const;

    // Settles canStart and capabilityChecked from the hub's machines. Never fails: without a
    // client, and when the hub answers 403 or 404, no thread can be started; any other failure,
    // or an answer after the pairing changed, leaves both as they were.
    QCoro::Task<> checkCanStart(CancelToken token = {});

    // Stops the voice work of every cached thread.
    void cancelAllVoice();
    // Some cached thread records or holds a voice draft whose countdown runs.
    bool hasVoiceActivity() const;

Q_SIGNALS:
    void queryChanged();
    void agentFilterChanged();
    void selectedChanged();
    void subthreadStackChanged();
    void modelsChanged();
    void canStartChanged();
    void capabilityCheckedChanged();
    // After any published field changed, the history changed, or a thread's dictation state did.
    void changed();

private:
    void setSelected(std::optional<SessionCard> card);
    void setSubthreadStack(QList<SessionCard> stack);
    void setCanStart(bool canStart);
    void setCapabilityChecked(bool checked);
    void announceModels();
    // The keys of the selected thread and of the threads to go back to.
    QSet<QString> protectedKeys() const;
    void installHooksOn(MacThreadModel& model, const QString& key);
    void stopSelectedVoice();
    void resetForPairing();
    // The display rows matching the search, each with whether it is an agent thread.
    QList<std::pair<SessionCard, bool>> matchingRows() const;

    MacHubModel& m_hub;
    MacLocalSTTManager* m_localSTT;
    const Clock* m_clock;  // none: the system's
    MacThreadModel::VoiceServices m_voice;
    MacThreadHistoryModel* m_history;
    MacThreadsHooks m_hooks;
    QString m_query;
    AgentThreadFilter m_agentFilter = AgentThreadFilter::hideAgents;
    std::optional<SessionCard> m_selected;
    QList<SessionCard> m_subthreadStack;
    ThreadModelCache m_models;
    bool m_canStart = false;
    bool m_capabilityChecked = false;
    MacThreadAttachmentCache m_attachmentCache;
    mutable ThreadSearchIndex m_searchIndex;  // the folded texts of the rows searched before
};
