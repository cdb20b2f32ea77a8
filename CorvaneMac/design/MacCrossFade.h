#pragma once

#include <QtGlobal>

// One content giving way to another in the same place, by opacity alone: the old one fades out
// over the first half of the change and the new one in over the second, so the two are never
// drawn over each other.
struct MacCrossFade {
    qreal outgoing = 0;
    qreal incoming = 1;

    // The opacities when the change has come `progress` of the way (0 to 1, eased or not).
    static MacCrossFade at(qreal progress);
};
