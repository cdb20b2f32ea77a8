#include "hub/MacTalkRefusal.h"

#include "platform/StringTable.h"

MacTalkRefusal MacTalkRefusal::deliveryFailed(std::optional<QString> detail)
{
    MacTalkRefusal refusal(Kind::deliveryFailed);
    refusal.m_detail = std::move(detail);
    return refusal;
}

MacTalkRefusal MacTalkRefusal::refused(std::optional<QString> code)
{
    MacTalkRefusal refusal(Kind::refused);
    refusal.m_code = std::move(code);
    return refusal;
}

QString MacTalkRefusal::localizedDescription() const
{
    switch (m_kind) {
    case Kind::deliveryFailed:
        return m_detail ? *m_detail : localized("The hub refused delivery.", "MacTalkDelivery");
    case Kind::refused:
        return localized("The hub refused this send.", "MacTalkDelivery");
    case Kind::receiptsFull:
    case Kind::receiptsUnavailable:
        return localized("The hub is busy. Try again later.");
    }
    return {};
}

const char* MacTalkRefusal::what() const noexcept
{
    switch (m_kind) {
    case Kind::deliveryFailed:
        return "MacTalkRefusal.deliveryFailed";
    case Kind::refused:
        return "MacTalkRefusal.refused";
    case Kind::receiptsFull:
        return "MacTalkRefusal.receiptsFull";
    case Kind::receiptsUnavailable:
        return "MacTalkRefusal.receiptsUnavailable";
    }
    return "MacTalkRefusal";
}
