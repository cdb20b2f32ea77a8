#pragma once

#include "platform/detail/Outcome.h"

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
