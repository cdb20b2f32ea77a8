#pragma once

#include <QString>

#include <exception>
#include <optional>

// The two questions every caller of the hub asks of a failure. Any exception may be given.

// True exactly when the hub refused the paired token: an unauthorized hub reply, a control call
// refused with status 401, or a token refused while a delivery receipt was looked up.
bool isPairingRejection(std::exception_ptr error);

// Whether the same call may be tried again later: false for refusals that would come back the
// same (client errors, a refused token, speech recognition the hub lacks, a talk refusal), true
// for server trouble, transport failures and everything unknown.
bool isRetryableHubError(std::exception_ptr error);

// The status of a hub reply the failure stands for (HubError http only).
std::optional<int> hubHttpStatus(std::exception_ptr error);

// What the user is told about a failure: its localised text, or its kind for other errors.
QString failureDescription(std::exception_ptr error);

// The hub's own text when it refused a call because another machine is this hub's speaker.
std::optional<QString> crossMachineRefusal(std::exception_ptr error);

// What the user is told of a failed hub call: the cross-machine refusal's own text, else the
// failure's description.
QString hubFailureText(std::exception_ptr error);
