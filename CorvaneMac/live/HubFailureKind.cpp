#include "live/HubFailureKind.h"

#include "hub/HubError.h"
#include "hub/MacControlRefusal.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/MacTalkRefusal.h"
#include "platform/LocalizedError.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

bool isNonRetryableVoiceRequest(const MacVoiceRequestError& error)
{
    static const QSet<int> statuses{400, 403, 404, 409, 413};
    static const QSet<QString> codes{u"voice_unavailable"_s, u"language_unavailable"_s, u"adapter_failed"_s};
    return statuses.contains(error.status) || (error.code && codes.contains(*error.code));
}

bool isRetryableHub(const HubError& error)
{
    static const QSet<int> clientStatuses{400, 403, 404, 409, 410, 413, 415, 422, 429};
    switch (error.kind()) {
    case HubError::Kind::speechRecognitionUnavailable:
    case HubError::Kind::confirmationRequired:
    case HubError::Kind::unauthorized:
        return false;
    case HubError::Kind::http:
        return !clientStatuses.contains(error.status());
    case HubError::Kind::busy:
    case HubError::Kind::badResponse:
        return true;
    }
    return true;
}

}  // namespace

bool isPairingRejection(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        return hubError.kind() == HubError::Kind::unauthorized;
    } catch (const MacVoiceRequestError& refusal) {
        return refusal.status == 401;
    } catch (const MacPairingRejectedDuringRecovery&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isRetryableHubError(std::exception_ptr error)
{
    if (isPairingRejection(error))
        return false;
    if (!error)
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const MacVoiceRequestError& refusal) {
        return !isNonRetryableVoiceRequest(refusal);
    } catch (const HubError& hubError) {
        return isRetryableHub(hubError);
    } catch (const MacTalkRefusal&) {
        return false;
    } catch (...) {
        return true;
    }
}

std::optional<QString> crossMachineRefusal(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return crossMachineRefusalMessage(failure);
    } catch (...) {
        return std::nullopt;
    }
}

QString hubFailureText(std::exception_ptr error)
{
    return crossMachineRefusal(error).value_or(failureDescription(error));
}

QString failureDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& localized) {
        return localized.localizedDescription();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

std::optional<int> hubHttpStatus(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        if (hubError.kind() == HubError::Kind::http)
            return hubError.status();
    } catch (...) {
    }
    return std::nullopt;
}
