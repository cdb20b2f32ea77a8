#pragma once

#include "design/KeyedRows.h"
#include "hub/InboxThread.h"
#include "platform/AsyncTask.h"
#include "threads/MacApprovalRequest.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Clock;
class MacApprovalCardView;
class MacAttentionModel;
class MacButton;
class MacNeedsCard;
class MacPageNotice;
class MacTextLabel;
class MacThreadsModel;
class QuestionLookups;
class QVBoxLayout;
class SymbolTag;

// The "Needs you" page: everything that waits on the user in one scrolling list. A header sums up
// what waits (or says all is clear) with the count of snoozed threads and a Refresh button; under
// it the last failed action's notice, then the pending tool approvals and the inbox threads that
// need a reply, then the snoozed threads, or an empty state when there is nothing. It draws the
// attention model's lists, a card per approval and per thread kept by identity, and turns the
// user's actions into calls on the attention model, the threads model and the panel (from the
// environment). It reads the attention model once each time it is shown. Only a few cards look
// their question up at a time.
class MacNeedsPage final : public QWidget {
    Q_OBJECT

public:
    // Question lookups the cards run at once.
    static constexpr int QuestionLookupsAtOnce = 4;

    // The models and the clock must outlive the page.
    MacNeedsPage(MacAttentionModel* attention, MacThreadsModel* threads, const Clock& clock,
                 QWidget* parent = nullptr);
    ~MacNeedsPage() override;

    bool refreshing() const { return m_refreshing; }
    // The attention summary, "All clear" or "N items need attention".
    QString summary() const;
    QList<MacApprovalCardView*> approvalCards() const;
    QList<MacNeedsCard*> waitingCards() const;
    QList<MacNeedsCard*> snoozedCards() const;

    // The Refresh button's action.
    void refreshNow();
    // Answers an approval from its card; a failure becomes the attention model's notice.
    static QCoro::Task<> answerApproval(QPointer<MacAttentionModel> attention, MacApprovalRequest approval,
                                        bool approve);
    // Opens the thread of a card above this page.
    void openThread(const InboxThread& item);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeEmptyState();
    QWidget* makeSection(const QString& title, bool emphasized, SymbolTag*& count, QVBoxLayout*& rows);
    void refresh();
    void refreshNotice();
    void refreshApprovals(const QList<MacApprovalRequest>& approvals);
    void refreshThreads(KeyedRows<QString, MacNeedsCard*>& rows, const QList<InboxThread>& items);
    std::optional<QString> machineName(const QString& origin) const;
    static QCoro::Task<std::optional<QString>> deliver(QPointer<MacAttentionModel> attention,
                                                       MacApprovalRequest approval, bool approve);
    static QCoro::Task<> refreshOnce(QPointer<MacNeedsPage> page, QPointer<MacAttentionModel> attention,
                                     CancelToken token, bool byButton);

    QPointer<MacAttentionModel> m_attention;
    MacThreadsModel* const m_threads;
    const Clock& m_clock;
    QuestionLookups* m_lookups;
    SymbolTag* m_summarySymbol = nullptr;
    MacTextLabel* m_summaryText = nullptr;
    MacTextLabel* m_snoozedCount = nullptr;
    MacButton* m_refresh = nullptr;
    QVBoxLayout* m_content = nullptr;
    QVBoxLayout* m_noticeSlot = nullptr;
    MacPageNotice* m_notice = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_waiting = nullptr;
    SymbolTag* m_waitingCount = nullptr;
    QVBoxLayout* m_approvalRows = nullptr;
    QVBoxLayout* m_waitingRows = nullptr;
    QWidget* m_snoozed = nullptr;
    SymbolTag* m_snoozedSectionCount = nullptr;
    QVBoxLayout* m_snoozedRows = nullptr;
    KeyedRows<QString, MacApprovalCardView*> m_approvalCards;
    KeyedRows<QString, MacNeedsCard*> m_waitingCards;
    KeyedRows<QString, MacNeedsCard*> m_snoozedCards;
    bool m_refreshing = false;
    AsyncTask m_showingRefresh;
};
