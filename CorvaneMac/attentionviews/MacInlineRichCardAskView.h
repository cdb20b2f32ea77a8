#pragma once

#include "attentionviews/detail/AnswerRow.h"
#include "design/MacControlState.h"
#include "hub/HeldCardAnswer.h"
#include "threads/MacAttentionAsk.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Clock;
class HeldAnswerPrompt;
class MacAttentionModel;
class MacThreadModel;
class SecondTicker;
class SymbolTag;

// The open thread's pending card question above its composer: a header with the seconds left, the
// question and a button per answer. A press asks the thread model to re-read the question and hold
// the answer; the panel's confirmation sheet (from the environment) then shows it, and only its
// commit sends the answer, after which the attention model, when there is one, is read again.
// Problems become the thread model's action notice. Once the deadline has passed the view hides.
class MacInlineRichCardAskView final : public QWidget {
    Q_OBJECT

public:
    // The models and the clock must outlive the view or, for the models, be gone before use.
    MacInlineRichCardAskView(MacAttentionAsk ask, MacThreadModel* model, MacAttentionModel* attention,
                             const Clock& clock, QWidget* parent = nullptr);

    const MacAttentionAsk& ask() const { return m_ask; }
    bool busy() const;
    qint64 remaining() const { return m_remaining; }
    // The press on the answer at `index` (0 for the first).
    void choose(qsizetype index);
    // What each second's tick does: counts the seconds left, and hides the view below one.
    void refreshCountdown();

    static AnswerRowFace answerFace(const AnswerRowState& state, const MacControlEnvironment& environment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBusy(bool busy);
    static QCoro::Task<std::optional<HeldCardAnswer>> hold(QPointer<MacThreadModel> model, MacAttentionAsk ask,
                                                           qsizetype index);
    static QCoro::Task<std::optional<QString>> deliver(QPointer<MacThreadModel> model, HeldCardAnswer held);

    const MacAttentionAsk m_ask;
    QPointer<MacThreadModel> m_model;
    QPointer<MacAttentionModel> m_attention;
    const Clock& m_clock;
    SymbolTag* m_countdown;
    QList<AnswerRow*> m_answers;
    SecondTicker* m_ticker;
    HeldAnswerPrompt* m_prompt;
    MacControlEnvironment m_environment;
    qint64 m_remaining = 0;
};
