#pragma once

#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "platform/detail/Outcome.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace detail {

// What a task group keeps apart from its children's results.
class TaskGroupCore {
public:
    explicit TaskGroupCore(const CancelToken& parent);

    CancelToken token;  // every child's token; a child of the group's parent token
    std::size_t running = 0;
    std::deque<std::size_t> ended;  // children (by index) ended and not yet taken, in end order
    TaskNotifier notifier;          // finished(): one more child ended

    void childEnded(std::size_t index);
    // Ends after the next child ends (or at once when none is running).
    QCoro::Task<> nextEnd();
};

}  // namespace detail

// A small structured group of child coroutines with results of type T (std::monostate stands for
// void). Children start at once in add(), each with the group's token, and their bodies live in
// their own frames. next() hands results in the order the children end; all() waits for every
// child and hands the results not yet taken in the order they were added. A child's exception is
// rethrown where its result is taken. Cancelling the group's parent token, cancelAll() or
// destroying the group cancels the children still running; a child that fails unseen is logged.
// Use it on one thread, from the coroutine that owns it.
template<typename T>
class TaskGroup {
public:
    using Value = typename detail::Outcome<T>::Value;

    explicit TaskGroup(const CancelToken& parent = CancelToken())
        : m_state(std::make_shared<State>(parent))
    {
    }
    TaskGroup(TaskGroup&&) noexcept = default;
    TaskGroup& operator=(TaskGroup&&) = delete;
    ~TaskGroup()
    {
        if (m_state)
            m_state->token.cancel();
    }

    template<typename Body>
        requires std::is_same_v<std::invoke_result_t<Body&, CancelToken>, QCoro::Task<T>>
    void add(Body body)
    {
        m_state->outcomes.emplace_back();
        ++m_state->running;
        runChild(m_state, m_state->outcomes.size() - 1, std::move(body));
    }

    // The result of the next child to end (or of one ended and not yet taken); none once every
    // child's result has been taken. Rethrows that child's exception.
    QCoro::Task<std::optional<Value>> next()
    {
        const std::shared_ptr<State> state = m_state;
        while (state->ended.empty()) {
            if (state->running == 0)
                co_return std::nullopt;
            co_await state->nextEnd();
        }
        const std::size_t index = state->ended.front();
        state->ended.pop_front();
        co_return std::optional<Value>(takeValue(state->outcomes[index]));
    }

    // Waits until every child has ended; the first failure (in end order) cancels the others and
    // is rethrown once they have ended. Otherwise the results not yet taken, in the order added.
    QCoro::Task<std::vector<Value>> all()
    {
        const std::shared_ptr<State> state = m_state;
        while (state->running > 0) {
            if (state->firstFailure())
                state->token.cancel();
            co_await state->nextEnd();
        }
        if (const auto failure = state->firstFailure()) {
            state->ended.clear();
            std::rethrow_exception(failure);
        }
        std::vector<std::size_t> order(state->ended.begin(), state->ended.end());
        state->ended.clear();
        std::sort(order.begin(), order.end());
        std::vector<Value> values;
        values.reserve(order.size());
        for (const std::size_t index : order)
            values.push_back(takeValue(state->outcomes[index]));
        co_return values;
    }

    void cancelAll() const { m_state->token.cancel(); }
    CancelToken token() const { return m_state->token; }

private:
    struct State : detail::TaskGroupCore {
        using TaskGroupCore::TaskGroupCore;
        ~State()
        {
            for (const std::size_t index : ended)
                detail::logTaskFailure("task group child", outcomes[index].error());
        }

        std::exception_ptr firstFailure() const
        {
            for (const std::size_t index : ended) {
                if (const auto error = outcomes[index].error())
                    return error;
            }
            return nullptr;
        }

        std::deque<detail::Outcome<T>> outcomes;  // by index; a deque keeps references stable
    };

    static Value takeValue(detail::Outcome<T>& outcome)
    {
        if constexpr (std::is_void_v<T>) {
            outcome.take();
            return {};
        } else {
            return outcome.take();
        }
    }

    template<typename Body>
    static QCoro::Task<> runChild(std::shared_ptr<State> state, std::size_t index, Body body)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await body(state->token);
                state->outcomes[index].setValue({});
            } else {
                Value value = co_await body(state->token);
                state->outcomes[index].setValue(std::move(value));
            }
        } catch (...) {
            state->outcomes[index].setError(std::current_exception());
        }
        state->childEnded(index);
    }

    std::shared_ptr<State> m_state;
};
