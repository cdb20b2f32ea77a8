#include "platform/detail/ModifierKeysyms.h"

namespace keysyms {

ModifierKeys modifiersOf(std::uint32_t keysym)
{
    switch (keysym) {
    case ShiftL:
        return ModifierKey::leftShift;
    case ShiftR:
        return ModifierKey::rightShift;
    case ControlL:
        return ModifierKey::leftControl;
    case ControlR:
        return ModifierKey::rightControl;
    case MetaL:
    case AltL:
        return ModifierKey::leftOption;
    case MetaR:
    case AltR:
        return ModifierKey::rightOption;
    case SuperL:
        return ModifierKey::leftCommand;
    case SuperR:
        return ModifierKey::rightCommand;
    default:
        return {};
    }
}

bool isModifier(std::uint32_t keysym)
{
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e
        || keysym == 0xff7f;
}

}  // namespace keysyms
