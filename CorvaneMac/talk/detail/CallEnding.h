#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// How a hub call ended: its result, or the failure it threw. Lets a coroutine judge a failure
// after further awaits, which a catch block may not hold.
template<typename T>
struct CallEnding {
    std::optional<T> result;
    std::exception_ptr failure;
};

template<typename T>
QCoro::Task<CallEnding<T>> endingOf(QCoro::Task<T> call)
{
    CallEnding<T> ending;
    try {
        ending.result = co_await std::move(call);
    } catch (...) {
        ending.failure = std::current_exception();
    }
    co_return ending;
}
