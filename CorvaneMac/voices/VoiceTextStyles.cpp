#include "voices/VoiceTextStyles.h"

#include "design/MacControlState.h"

namespace VoiceTextStyles {

QFont bodySemibold()
{
    return macFont(BodyPoints, QFont::DemiBold);
}

QFont callout()
{
    return macFont(CalloutPoints, QFont::Normal);
}

QFont caption()
{
    return macFont(CaptionPoints, QFont::Normal);
}

}  // namespace VoiceTextStyles
