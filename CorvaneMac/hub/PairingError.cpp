#include "hub/PairingError.h"

#include "platform/StringTable.h"

QString PairingError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::notALink:
        return localized("That isn't a Corvane pairing link.");
    case Kind::badURL:
        return localized("The server address isn't a valid http(s) URL.");
    case Kind::httpsRequired:
        return localized("The server address must start with https://.");
    case Kind::emptyToken:
        return localized("The token is empty.");
    }
    return {};
}

const char* PairingError::what() const noexcept
{
    switch (m_kind) {
    case Kind::notALink:
        return "PairingError.notALink";
    case Kind::badURL:
        return "PairingError.badURL";
    case Kind::httpsRequired:
        return "PairingError.httpsRequired";
    case Kind::emptyToken:
        return "PairingError.emptyToken";
    }
    return "PairingError";
}
