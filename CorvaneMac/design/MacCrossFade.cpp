#include "design/MacCrossFade.h"

#include <algorithm>

MacCrossFade MacCrossFade::at(qreal progress)
{
    const qreal turned = 2 * std::clamp(progress, 0.0, 1.0);
    return {std::max(0.0, 1 - turned), std::max(0.0, turned - 1)};
}
