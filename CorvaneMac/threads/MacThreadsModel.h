#pragma once

#include "hub/SessionCard.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class MacHubModel;
class MacThreadHistoryModel;
class MacThreadModel;

// What the thread models ask of the application; each answers harmlessly until it installs its own.
struct MacThreadsHooks {
    // The panel shows the selected thread on an unlocked screen with no sheet over it.
    std::function<bool()> panelIsVisible = [] { return false; };
    // The screen is unlocked.
    std::function<bool()> captureIsAllowed = [] { return true; };
};

// The thread list's model: the selected thread, the way back through opened sub-threads, the
// application-wide history and one cached model per opened thread, keyed by the card's id (origin,
// U+001F, thread). Main thread only. Every published field announces each change through its own
// signal and then changed().
class MacThreadsModel final : public QObject {
    Q_OBJECT

public:
    // The hub model must outlive the threads model.
    explicit MacThreadsModel(MacHubModel& hub, QObject* parent = nullptr);
    ~MacThreadsModel() override;

    MacHubModel& hub() const { return m_hub; }
    MacThreadHistoryModel& history() const { return *m_history; }

    // Published fields.
    // The cached thread models, owned by this model.
    const QHash<QString, MacThreadModel*>& models() const { return m_models; }
    const std::optional<SessionCard>& selected() const { return m_selected; }
    // The threads to go back to, the most recent last.
    const QList<SessionCard>& subthreadStack() const { return m_subthreadStack; }

    // Replaces every hook at once.
    void install(MacThreadsHooks hooks) { m_hooks = std::move(hooks); }
    const MacThreadsHooks& hooks() const { return m_hooks; }

    // The model of the card's thread, made and cached on first use.
    MacThreadModel& modelFor(const SessionCard& card);
    // The cached model of the selected thread; none without a selection or a cached model.
    MacThreadModel* selectedModel() const;

    // Selects the card and forgets the way back; leaving another thread stops its dictation.
    void select(const SessionCard& card);
    // Opens a sub-thread and remembers the current thread to go back to.
    void openSubthread(const SessionCard& card);
    // Goes back to the last remembered thread; false when there is none.
    bool popSubthread();

    // Stops the voice work of every cached thread.
    void cancelAllVoice();
    // Some cached thread records or holds a voice draft that sends itself.
    bool hasVoiceActivity() const;

Q_SIGNALS:
    void modelsChanged();
    void selectedChanged();
    void subthreadStackChanged();
    // After any published field changed.
    void changed();

private:
    MacThreadsHooks m_hooks;
    void setSelected(std::optional<SessionCard> card);
    void setSubthreadStack(QList<SessionCard> stack);
    void stopSelectedVoice();

    MacHubModel& m_hub;
    MacThreadHistoryModel* m_history;
    QHash<QString, MacThreadModel*> m_models;
    std::optional<SessionCard> m_selected;
    QList<SessionCard> m_subthreadStack;
};
