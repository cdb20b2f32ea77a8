#pragma once

#include "design/KeyedRows.h"
#include "platform/AsyncTask.h"
#include "threads/MacApprovalRequest.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;
class MacApprovalCardView;
class MacAttentionModel;
class MacInlineRichCardAskView;
class MacThreadModel;
class MacZ5QuestionCard;
class QScrollArea;
class QVBoxLayout;

// What waits on the user above an open thread's composer: the thread's pending tool approvals, one
// card per pending workspace question request, then the thread's pending card question, each kept
// by identity as the thread model's lists change. With a height bound, the stack shows at its
// natural height while it fits and otherwise scrolls inside exactly the bound. With nothing to show
// the view takes no space. It answers its approval cards through the thread model (a failure
// becomes the thread's action notice) and then reads the attention model again, when there is one.
class MacThreadPromptsView final : public QWidget {
    Q_OBJECT

public:
    // The models and the clock must outlive the view; the attention model may be none. A bound that
    // is absent, zero or negative means no bound.
    MacThreadPromptsView(MacThreadModel* model, MacAttentionModel* attention, std::optional<qreal> maxHeight,
                         const Clock& clock, QWidget* parent = nullptr);

    // The approvals shown: pending, and expiring strictly after now.
    static QList<MacApprovalRequest> visibleApprovals(const QList<MacApprovalRequest>& approvals, double now);
    // The prompt views in stack order.
    QList<QWidget*> prompts() const;
    // The stack scrolls inside the bound.
    bool scrolls() const;

    // Answers an approval of the thread; a failure becomes the thread's notice.
    static QCoro::Task<> answerApproval(QPointer<MacThreadModel> model, QPointer<MacAttentionModel> attention,
                                        MacApprovalRequest approval, bool approve);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<std::optional<QString>> deliver(QPointer<MacThreadModel> model, MacApprovalRequest approval,
                                                       bool approve);
    void refresh();
    void refreshAsk();
    void fitHeight();

    QPointer<MacThreadModel> m_model;
    QPointer<MacAttentionModel> m_attention;
    const std::optional<qreal> m_maxHeight;
    const Clock& m_clock;
    QScrollArea* m_scroll;
    QWidget* m_stack;
    QVBoxLayout* m_approvalRows;
    QVBoxLayout* m_z5Rows;
    QVBoxLayout* m_askRow;
    KeyedRows<QString, MacApprovalCardView*> m_approvalCards;
    KeyedRows<QString, MacZ5QuestionCard*> m_z5Cards;
    MacInlineRichCardAskView* m_ask = nullptr;
};
