#pragma once

#include "threaddetail/detail/RowLeaves.h"
#include "threads/ThreadProblem.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

class MacButton;
class MacThreadModel;
class QHBoxLayout;

// The red banner of an open thread that cannot be read or reached: the problem in one sentence
// and, where reading again can help, "Try again", which starts one retry of the model per press.
// The holder shows it while the model has a problem and gives it each new one. It stays clickable
// while the panel lets clicks through elsewhere.
class MacThreadProblem final : public QWidget {
    Q_OBJECT

public:
    // The model is observed, never owned; none leaves "Try again" without effect.
    MacThreadProblem(ThreadProblem problem, MacThreadModel* model, QWidget* parent = nullptr);

    void setProblem(const ThreadProblem& problem);
    const ThreadProblem& problem() const { return m_problem; }

    TextView* messageText() const { return m_text; }
    MacButton* retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();
    void showProblem();
    void retry();

    ThreadProblem m_problem;
    QPointer<MacThreadModel> m_model;
    QHBoxLayout* m_row;
    TextView* m_text;
    MacButton* m_retry;
    PaintedSurface m_wash;
    QMarginsF m_outer;  // around the wash
};
