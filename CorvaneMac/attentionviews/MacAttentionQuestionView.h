#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/InboxThread.h"
#include "threads/MacAttentionAsk.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HeldAnswerPrompt;
class MacAttentionModel;
class MacAttentionOptionButton;
class MacTextLabel;

// An agent's question on a needs card, with one button per option. A press answers nothing yet:
// the attention model re-reads the question's card and holds the chosen option; the panel's
// confirmation sheet (from the environment) then shows where the answer goes, the question, the
// answer and the deadline, and only its commit sends the answer, after which the attention model is
// read again. Problems become the attention model's action notice. One check runs at a time: the
// options are off while it runs.
class MacAttentionQuestionView final : public QWidget {
    Q_OBJECT

public:
    // The attention model must outlive the view or be gone before it is used.
    MacAttentionQuestionView(MacAttentionModel* attention, InboxThread item, MacAttentionAsk ask,
                             QWidget* parent = nullptr);

    const MacAttentionAsk& ask() const { return m_ask; }
    bool busy() const;
    const QList<MacAttentionOptionButton*>& options() const { return m_options; }

    // The press on the option at `index` (0 for the first).
    void choose(qsizetype index);

private:
    void setBusy(bool busy);
    static QCoro::Task<std::optional<HeldCardAnswer>> hold(QPointer<MacAttentionModel> attention, InboxThread item,
                                                           MacAttentionAsk ask, qsizetype index);
    static QCoro::Task<std::optional<QString>> deliver(QPointer<MacAttentionModel> attention, HeldCardAnswer held);

    QPointer<MacAttentionModel> m_attention;
    const InboxThread m_item;
    const MacAttentionAsk m_ask;
    MacTextLabel* m_question;
    QList<MacAttentionOptionButton*> m_options;
    HeldAnswerPrompt* m_prompt;
};
