#include "hub/HubError.h"

#include "hub/DisplayText.h"
#include "hub/detail/ReplyBody.h"
#include "platform/StringTable.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

HubError HubError::speechRecognitionUnavailable(std::optional<QString> detail)
{
    HubError error(Kind::speechRecognitionUnavailable);
    error.m_detail = std::move(detail);
    return error;
}

HubError HubError::http(int status, QString message)
{
    HubError error(Kind::http);
    error.m_status = status;
    error.m_message = std::move(message);
    return error;
}

HubError HubError::busy()
{
    return HubError(Kind::busy);
}

HubError HubError::unauthorized()
{
    return HubError(Kind::unauthorized);
}

HubError HubError::confirmationRequired()
{
    return HubError(Kind::confirmationRequired);
}

HubError HubError::badResponse()
{
    return HubError(Kind::badResponse);
}

QString HubError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::speechRecognitionUnavailable: {
        const QString text = localized("Speech recognition unavailable");
        return m_detail ? text + u'\n' + *m_detail : text;
    }
    case Kind::http: {
        const QString suffix = m_message.isEmpty() ? QString() : u": "_s + m_message;
        // Both arguments in one pass, so a "%1" inside the hub's message stays literal.
        return localized("Hub error %1%2").arg(QString::number(m_status), suffix);
    }
    case Kind::busy:
        return localized("Your Corvane is busy. Try again.");
    case Kind::unauthorized:
        return localized("The hub rejected the token (401).");
    case Kind::confirmationRequired:
        return localized("Review the message and tap Send.");
    case Kind::badResponse:
        return localized("The hub sent something unexpected.");
    }
    return {};
}

const char* HubError::what() const noexcept
{
    switch (m_kind) {
    case Kind::speechRecognitionUnavailable:
        return "HubError.speechRecognitionUnavailable";
    case Kind::http:
        return "HubError.http";
    case Kind::busy:
        return "HubError.busy";
    case Kind::unauthorized:
        return "HubError.unauthorized";
    case Kind::confirmationRequired:
        return "HubError.confirmationRequired";
    case Kind::badResponse:
        return "HubError.badResponse";
    }
    return "HubError";
}

std::optional<HubError> hubErrorForReply(int status, const QByteArray& body)
{
    if (status == 401)
        return HubError::unauthorized();
    if (status >= 200 && status <= 299)
        return std::nullopt;

    const QJsonObject object = replyObject(body).value_or(QJsonObject());
    const std::optional<QString> code = textValue(object, "code"_L1);
    const std::optional<QString> error = textValue(object, "error"_L1);
    const std::optional<QString> detail = textValue(object, "detail"_L1);

    if (status == 409 && (code == "confirmation_required"_L1 || error == "confirmation_required"_L1))
        return HubError::confirmationRequired();
    if (status == 503 && code == "connection_limit"_L1)
        return HubError::busy();
    if (status == 503 && (code == "missing_dependency"_L1 || code == "stt_model_unavailable"_L1)) {
        const std::optional<QString> shown = detail ? detail : error;
        return HubError::speechRecognitionUnavailable(
            shown ? std::optional(sanitizedDisplayText(*shown)) : std::nullopt);
    }
    // Terminal colours go whole: cleaning alone would drop their escape and show the rest.
    return HubError::http(status, sanitizedTerminalText(error.value_or(detail.value_or(QString()))));
}

std::optional<QString> crossMachineRefusalMessage(const std::exception& error)
{
    const auto* hubError = dynamic_cast<const HubError*>(&error);
    if (!hubError || hubError->kind() != HubError::Kind::http || hubError->status() != 403)
        return std::nullopt;
    return localized("The hub limits this Mac to its own machine. To allow cross-machine control, add this "
                     "Mac’s pairing ID to desktop_cross_machine in config.local.json on the main hub.");
}
