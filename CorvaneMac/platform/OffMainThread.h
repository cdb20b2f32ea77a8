#pragma once

#include "platform/CancelToken.h"
#include "platform/detail/Outcome.h"

#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>

// Runs blocking work (file reads, decoding, hashing) on the global thread pool and resumes the
// awaiting coroutine on its own thread with the work's value, or rethrows the work's exception as
// it was thrown. Always waits for the work to end, since the work may still use what it captured;
// to stop early, let the work check a CancelToken it captured. The work must not touch objects
// that live on the main thread.
// GCC 12 destroys a capturing lambda twice when it is a temporary inside a co_await expression, so
// bind the work to a named local first:
//     auto decode = [bytes = std::move(bytes)] { return decodeImage(bytes); };
//     const QImage image = co_await runOffMainThread(std::move(decode));
template<typename Work>
auto runOffMainThread(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    const auto outcome = std::make_shared<detail::Outcome<Result>>();
    const QFuture<void> done =
        QtConcurrent::run([work = std::move(work), outcome]() mutable { outcome->capture(work); });
    co_await done;
    co_return outcome->take();
}

// Lets a value go on the global thread pool, so that freeing a large one (parsed text, say) holds
// up no thread that must stay responsive. Only the last reference to shared data frees it: the
// caller gives that one up here. The value must not own objects that live on a thread.
template<typename Value>
void releaseOffMainThread(Value value)
{
    QThreadPool::globalInstance()->start([value = std::move(value)] { Q_UNUSED(value); });
}

namespace detail {

template<typename T, typename Body>
QCoro::Task<> driveOnThread(Body body, std::shared_ptr<Outcome<T>> outcome, std::shared_ptr<QPromise<void>> done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            outcome->setValue({});
        } else {
            outcome->setValue(co_await body());
        }
    } catch (...) {
        outcome->setError(std::current_exception());
    }
    done->finish();
}

}  // namespace detail

// Runs a coroutine on the thread of `context`, which must run an event loop, and resumes the
// awaiting coroutine on its own thread with the coroutine's value, or rethrows its exception as it
// was thrown. The body is a callable returning QCoro::Task<T>; it is called on the context's thread
// and kept, captures and all, until its coroutine ends. Like runOffMainThread this always waits for
// the coroutine to end; to stop early, let it watch a CancelToken. When the context is destroyed
// before the body could start, throws CancellationError.
template<typename Body>
auto runOnThreadOf(QObject* context, Body body) -> QCoro::Task<typename std::invoke_result_t<Body&>::value_type>
{
    using Result = typename std::invoke_result_t<Body&>::value_type;
    const auto outcome = std::make_shared<detail::Outcome<Result>>();
    // Only the queued call holds the promise: dropped unrun, it finishes the future as cancelled.
    auto done = std::make_shared<QPromise<void>>();
    const QFuture<void> finished = done->future();
    done->start();
    QMetaObject::invokeMethod(
        context,
        [body = std::move(body), outcome, done = std::move(done)]() mutable {
            detail::driveOnThread<Result>(std::move(body), outcome, done);
        },
        Qt::QueuedConnection);
    co_await finished;
    if (!outcome->isSet())
        throw CancellationError();
    co_return outcome->take();
}
