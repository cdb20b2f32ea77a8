#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

// Turns for the needs cards' question lookups, so that a page of many cards asks the hub only a
// few at a time: a card takes a turn before it reads its thread's cards and gives it back after.
// Turns go to waiting cards in the order they asked. Main thread only.
class QuestionLookups final : public QObject {
    Q_OBJECT

public:
    explicit QuestionLookups(int turns, QObject* parent = nullptr);

    // Waits for a free turn and takes it; throws CancellationError, holding nothing, when the
    // token is cancelled first.
    QCoro::Task<> take(CancelToken token);
    // Hands the turn to the next card waiting, or frees it.
    void giveBack();

    int turns() const { return m_turns; }
    int taken() const { return m_taken; }
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }

private:
    struct Waiter {
        TaskNotifier handed;
        bool granted = false;
    };

    const int m_turns;
    int m_taken = 0;
    std::deque<std::shared_ptr<Waiter>> m_waiting;
};

// A turn taken from QuestionLookups, given back when it goes.
class QuestionLookupTurn {
public:
    explicit QuestionLookupTurn(QuestionLookups* lookups) : m_lookups(lookups) {}
    ~QuestionLookupTurn();
    QuestionLookupTurn(const QuestionLookupTurn&) = delete;
    QuestionLookupTurn& operator=(const QuestionLookupTurn&) = delete;

private:
    QPointer<QuestionLookups> m_lookups;
};
