#pragma once

#include "attention/MacAttentionQuestion.h"
#include "hub/HeldCardAnswer.h"
#include "hub/HubClient.h"
#include "hub/InboxThread.h"
#include "hub/MacTalkResults.h"
#include "hub/SessionCard.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "threads/HeldAnswerKeys.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacAttentionAsk.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class Clock;
class MacHubModel;

// What needs the user now: the hub inbox's threads that wait on them (`needs`) and those they
// snoozed, the tool approvals agents wait for, and the questions agents asked on cards. One per
// application, on the main thread; views observe it and never own it.
//
// Reads are guarded by `generation`, which every pairing change raises while it empties the
// published lists at once: a read or answer begun under an older generation publishes nothing.
// One inbox read runs at a time and ends with the approvals refresh; a refresh asked for meanwhile
// returns at once, but an approval event that arrives meanwhile makes one more read follow it, so
// an approval posted after the running read's request went out is still seen. Every published
// field is announced on each assignment, changed or not.
class MacAttentionModel final : public QObject {
    Q_OBJECT

public:
    // Why the last inbox read failed.
    struct Problem {
        enum class Kind {
            failed,        // with the hub's message or the error's text, when there is one
            unreachable,   // the hub could not be reached
            unauthorized,  // the hub refused the device token
        };

        Kind kind = Kind::failed;
        std::optional<QString> message;  // `failed` only

        static Problem failed(std::optional<QString> message) { return {Kind::failed, std::move(message)}; }
        static Problem of(Kind kind) { return {kind, std::nullopt}; }
        bool operator==(const Problem&) const = default;
    };

    // The hub model and the clock must outlive the attention model.
    MacAttentionModel(MacHubModel& hub, const Clock& clock, QObject* parent = nullptr);
    ~MacAttentionModel() override;

    // Published fields.
    // Inbox threads with status "needs" that no agent made, in inbox order.
    const QList<InboxThread>& needs() const { return m_needs; }
    // Inbox threads the user snoozed that no agent made, in inbox order.
    const QList<InboxThread>& snoozed() const { return m_snoozed; }
    // The hub's approvals still pending at the last refresh, in the hub's order.
    const QList<MacApprovalRequest>& approvals() const { return m_approvals; }
    // An inbox read (or an inbox the hub lacks) was applied since the last pairing change.
    bool loaded() const { return m_loaded; }
    // Why the last inbox read failed; none after a good one.
    const std::optional<Problem>& problem() const { return m_problem; }
    // One line about the last failed user action. The views that start actions clear it before
    // an action and set it to the failure's cleaned text. The notice of an action that failed
    // because the hub could not be reached goes once the hub answers again.
    const std::optional<QString>& actionNotice() const { return m_actionNotice; }
    void setActionNotice(std::optional<QString> notice);
    // The notice of an action that failed with `failure`, told as `text`.
    void setActionFailure(std::exception_ptr failure, QString text);

    // Plain fields.
    // The agent-made threads of the last inbox read, in inbox order.
    const QList<InboxThread>& subagentThreads() const { return m_subagentThreads; }
    bool reading() const { return m_reading; }
    qint64 generation() const { return m_generation; }

    // Derived values, computed at every call.
    // The approvals that still need an answer now: pending, expiring after this second, and of
    // no agent-made thread.
    QList<MacApprovalRequest> pendingApprovals() const;
    // The one thread of needs while no approval is pending.
    std::optional<InboxThread> singleNeed() const;
    // The hub's state says it keeps delivery receipts.
    bool deliveryReceiptsAdvertised() const;
    // A need has the card's thread, or a pending approval names it by thread or session.
    bool needsAttention(const SessionCard& card) const;
    // "Approval" for a thread a pending approval names, else "Needs you" for a need, else none.
    std::optional<QString> attentionLabel(const SessionCard& card) const;
    // The card to open for an inbox thread: the hub's live session, else one of `cards`, else one
    // made from the inbox thread.
    SessionCard sessionCard(const InboxThread& item, const QList<SessionCard>& cards) const;
    // The hub's live session of the inbox thread.
    std::optional<SessionCard> knownSessionCard(const InboxThread& item) const;
    // The display title, with " · " and the disambiguator among needs when it has one.
    QString needsTitle(const InboxThread& item) const;
    // The disambiguator among needs and snoozed.
    std::optional<QString> distinguisher(const InboxThread& item) const;

    // Operations; each runs in the caller's task.
    // Reads the inbox, then the approvals. Returns at once while a read runs or without a paired
    // client. Never throws.
    QCoro::Task<> refresh(CancelToken token = {});
    // Posts "pin", "settle" or "snooze" for the card's thread with the extra body fields, then
    // refreshes. Throws HubError unauthorized unsent without a paired client, and the call's error
    // unchanged (nothing refreshed).
    QCoro::Task<> inboxAction(SessionCard card, QString action, QJsonObject extras, CancelToken token = {});
    // Approves or denies the approval (by id); on success under the same generation every
    // approval of that id leaves approvals. Throws HubError unauthorized unsent without a paired
    // client, and the call's error unchanged.
    QCoro::Task<> answerApproval(MacApprovalRequest approval, bool approve, CancelToken token = {});
    // The open question of the inbox thread's cards; unavailable on any failure. Never throws.
    QCoro::Task<MacAttentionQuestion> question(InboxThread item, CancelToken token = {});
    // Re-reads the ask's card and holds the answer of option `index` under the current pairing,
    // when the card still waits for it and belongs to the inbox thread; none otherwise. Sends
    // nothing but the read; never throws.
    QCoro::Task<std::optional<HeldCardAnswer>> holdAnswer(InboxThread item, MacAttentionAsk ask, qsizetype index,
                                                          CancelToken token = {});
    // Sends a held answer under its own delivery key, the same each time that answer is sent.
    // Throws HubError unauthorized unsent without a paired client or for an answer held under
    // another pairing; the call's errors pass unchanged.
    QCoro::Task<MacCardAnswerResult> sendHeldAnswer(HeldCardAnswer answer, bool receiptsAdvertised,
                                                    CancelToken token = {});

    // The problem a failed inbox read stands for.
    static Problem problemFor(std::exception_ptr error);

Q_SIGNALS:
    void needsChanged();
    void snoozedChanged();
    void approvalsChanged();
    void loadedChanged(bool loaded);
    void problemChanged();
    void actionNoticeChanged();

private:
    void setNeeds(QList<InboxThread> needs);
    void setSnoozed(QList<InboxThread> snoozed);
    void setApprovals(QList<MacApprovalRequest> approvals);
    void setLoaded(bool loaded);
    void setProblem(std::optional<Problem> problem);

    // A pairing change: a new generation and empty lists.
    void resetForPairing();
    // The hub answered: a notice that it could not be reached is out of date.
    void hubAnswered();
    // The hub model saw an approval event.
    void approvalRevisionArrived();
    void startOwnRefresh();
    static QCoro::Task<> refreshOf(QPointer<MacAttentionModel> model, CancelToken token);

    // Reads and applies the inbox; true when an outcome was applied (the approvals follow then).
    QCoro::Task<bool> readInbox(HubClient client, qint64 generation, CancelToken token);
    bool applyInboxFailure(std::exception_ptr failure, qint64 generation, const CancelToken& token);
    void applyInbox(const QList<InboxProject>& projects);
    QCoro::Task<> refreshApprovals(HubClient client, qint64 generation, CancelToken token);
    void applyApprovals(const MacApprovalList& list);
    bool isHiddenApproval(const MacApprovalRequest& request) const;

    MacHubModel& m_hub;
    const Clock& m_clock;
    QList<InboxThread> m_needs;
    QList<InboxThread> m_snoozed;
    QList<MacApprovalRequest> m_approvals;
    bool m_loaded = false;
    std::optional<Problem> m_problem;
    std::optional<QString> m_actionNotice;
    bool m_noticeTellsUnreachable = false;  // the notice is of a hub out of reach
    QList<InboxThread> m_subagentThreads;
    bool m_reading = false;
    bool m_readAgain = false;  // an approval event arrived while a read ran
    qint64 m_generation = 0;
    HeldAnswerKeys m_heldAnswerKeys;
    CancelToken m_lifetime;  // cancelled when the model goes; the reads it starts descend from it
    AsyncTask m_ownRefresh;
};
