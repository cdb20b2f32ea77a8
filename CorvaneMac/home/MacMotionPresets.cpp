/*
 * Returns references to function-local statics, so callers share one instance that lasts until
 * static destruction at exit.
 */
#include "home/MacMotionPresets.h"

#include "design/MacMotion.h"

namespace MacMotion {

const MacSpringAnimation& spring()
{
    static const MacSpringAnimation preset{0.42, 0.92, 0};
    return preset;
}

const MacTimedAnimation& standard()
{
    static const MacTimedAnimation preset{easeInOut(), 0.28};
    return preset;
}

}  // namespace MacMotion
