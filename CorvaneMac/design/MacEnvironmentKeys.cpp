#include "design/MacEnvironmentKeys.h"

namespace MacEnvironment {

void writeSystemAppearance(QWidget* root, const SystemAppearance& appearance)
{
    write<MacColourSchemeKey>(root, appearance.colourScheme);
    write<MacIncreasedContrastKey>(root, appearance.increasedContrast);
    write<MacReduceMotionKey>(root, appearance.reduceMotion);
    write<MacReduceTransparencyKey>(root, appearance.reduceTransparency);
}

}  // namespace MacEnvironment
