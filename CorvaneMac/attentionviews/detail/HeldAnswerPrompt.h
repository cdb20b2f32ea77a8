#pragma once

#include "attentionviews/detail/AnswerFlow.h"
#include "hub/HeldCardAnswer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MacAttentionModel;
class QWidget;

// How a view answers an agent's card question: a press re-reads the question and holds the answer
// at that position, one press at a time (the view shows itself busy meanwhile); the panel's
// confirmation sheet, from the view's environment, then shows the held answer, and only its commit
// sends it, after which the attention model, when there is one, is read again. A question that can
// no longer be answered, and a send that did not succeed, become the notice. The commit holds the
// models and the answer, not the view, which may be gone by then.
class HeldAnswerPrompt final : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Re-reads the question and holds the answer at `position`; none when it cannot be answered.
        std::function<QCoro::Task<std::optional<HeldCardAnswer>>(qsizetype position)> hold;
        // Sends a confirmed answer; gives a notice for an outcome that is no success.
        std::function<QCoro::Task<std::optional<QString>>(HeldCardAnswer held)> deliver;
        // Shows or clears the notice; checks that its model still lives.
        AnswerFlow::NoticeSetter setNotice;
        QPointer<MacAttentionModel> refreshed;
        // True from a press until its answer is held (and shown) or refused.
        std::function<void(bool busy)> showBusy;
    };

    // The prompt belongs to the view.
    HeldAnswerPrompt(QWidget* view, Hooks hooks);

    bool busy() const { return m_busy; }
    // The press on the answer at `position` (0 for the first); nothing while busy.
    void choose(qsizetype position);

private:
    static QCoro::Task<> hold(QPointer<HeldAnswerPrompt> prompt, Hooks hooks, qsizetype position);
    void present(const HeldCardAnswer& held);
    void setBusy(bool busy);

    QWidget* m_view;
    const Hooks m_hooks;
    bool m_busy = false;
};
