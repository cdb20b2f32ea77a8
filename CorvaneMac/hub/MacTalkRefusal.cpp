#include "hub/MacTalkRefusal.h"

MacTalkRefusal MacTalkRefusal::deliveryFailed(std::optional<QString> text)
{
    return MacTalkRefusal(Kind::deliveryFailed, std::move(text));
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
