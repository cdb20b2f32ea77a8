/*
 * Converts eye poses to and from their manifest names through one table, so both directions use
 * the same pairs.
 */
#include "speaker/MacPortraitEyePose.h"

#include "platform/RawValue.h"

namespace {

// A new pose needs its row here, and the array size raised, before rawValue() can find it.
constexpr std::array<RawCase<MacPortraitEyePose>, 6> RawValues{{
    {MacPortraitEyePose::open, u"open"},
    {MacPortraitEyePose::attentive, u"attentive"},
    {MacPortraitEyePose::waiting, u"waiting"},
    {MacPortraitEyePose::settled, u"settled"},
    {MacPortraitEyePose::half, u"half"},
    {MacPortraitEyePose::closed, u"closed"},
}};

}  // namespace

QString rawValue(MacPortraitEyePose pose)
{
    return rawCaseOf(RawValues, pose).raw.toString();
}

std::optional<MacPortraitEyePose> parsePortraitEyePose(const QString& raw)
{
    return caseWithRawValue(RawValues, raw);
}
