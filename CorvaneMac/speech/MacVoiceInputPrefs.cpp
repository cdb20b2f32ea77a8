#include "speech/MacVoiceInputPrefs.h"

#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString CooldownKey = u"cv.mac.voice.cooldownSeconds"_s;

double clampedCooldown(double seconds)
{
    return std::clamp(seconds, MacVoiceInputPrefs::ShortestCooldownSeconds, MacVoiceInputPrefs::LongestCooldownSeconds);
}

}  // namespace

MacVoiceInputPrefs::MacVoiceInputPrefs(UserDefaults& defaults) : m_defaults(defaults) {}

double MacVoiceInputPrefs::autoSendCooldownSeconds() const
{
    // The store reads only finite numbers as valid.
    return clampedCooldown(m_defaults.doubleValue(CooldownKey).valueOr(DefaultCooldownSeconds));
}

double MacVoiceInputPrefs::effectiveCooldownSeconds(std::optional<double> hubSuggestion) const
{
    if (!m_defaults.contains(CooldownKey) && hubSuggestion && std::isfinite(*hubSuggestion))
        return clampedCooldown(*hubSuggestion);
    return autoSendCooldownSeconds();
}
