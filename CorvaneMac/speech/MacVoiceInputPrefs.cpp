#include "speech/MacVoiceInputPrefs.h"

#include "platform/RawValue.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<RawCase<MacVoiceInputPrefs::STTEngine>, 4> EngineNames{{
    {MacVoiceInputPrefs::STTEngine::automatic, u"auto"},
    {MacVoiceInputPrefs::STTEngine::whisper, u"whisper"},
    {MacVoiceInputPrefs::STTEngine::apple, u"apple"},
    {MacVoiceInputPrefs::STTEngine::hub, u"hub"},
}};

double clampedCooldown(double seconds)
{
    return std::clamp(seconds, MacVoiceInputPrefs::ShortestCooldownSeconds, MacVoiceInputPrefs::LongestCooldownSeconds);
}

}  // namespace

MacVoiceInputPrefs::MacVoiceInputPrefs(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // The store reads only finite numbers as valid.
    m_engine = parseEngine(defaults.stringValue(EngineKey).valueOr(QString())).value_or(STTEngine::automatic);
    m_autoSendCooldownSeconds = clampedCooldown(defaults.doubleValue(CooldownKey).valueOr(DefaultCooldownSeconds));
    m_handsFreeSilenceSeconds = std::clamp(defaults.doubleValue(SilenceKey).valueOr(DefaultSilenceSeconds),
                                           ShortestSilenceSeconds, LongestSilenceSeconds);
    m_sendEarconEnabled = defaults.boolValue(SendEarconKey).valueOr(true);
    m_handsFreeVADEnabled = defaults.boolValue(HandsFreeVADKey).valueOr(true);
}

QString MacVoiceInputPrefs::rawValue(STTEngine engine)
{
    return rawCaseOf(EngineNames, engine).raw.toString();
}

std::optional<MacVoiceInputPrefs::STTEngine> MacVoiceInputPrefs::parseEngine(const QString& raw)
{
    return caseWithRawValue(EngineNames, raw);
}

double MacVoiceInputPrefs::effectiveCooldownSeconds(std::optional<double> hubSuggestion) const
{
    if (!m_defaults.contains(CooldownKey) && hubSuggestion && std::isfinite(*hubSuggestion))
        return clampedCooldown(*hubSuggestion);
    return m_autoSendCooldownSeconds;
}
