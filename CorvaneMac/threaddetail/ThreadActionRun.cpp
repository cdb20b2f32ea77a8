/*
 * Runs a thread operation as a coroutine and turns an exception it throws into cleaned notice text
 * on the model. The catch block just stores the exception; describing it and setting the notice
 * follow once the handler has ended.
 */
#include "threaddetail/ThreadActionRun.h"

#include "hub/DisplayText.h"
#include "platform/CancelToken.h"
#include "platform/LocalizedError.h"
#include "threads/MacThreadModel.h"

#include <exception>

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& failure) {
        return failure.localizedDescription();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QString();
    }
}

}  // namespace

QString threadActionNotice(const QString& description)
{
    return sanitizedTerminalText(description);
}

QCoro::Task<bool> runThreadAction(QPointer<MacThreadModel> model, ThreadOperation operation)
{
    if (!model)
        co_return false;
    std::exception_ptr failure;
    try {
        co_await operation(*model);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // The model can be destroyed while the operation is suspended; the QPointer then reads null
    // and the notice is dropped.
    if (model)
        model->setActionNotice(threadActionNotice(describe(failure)));
    co_return false;
}
