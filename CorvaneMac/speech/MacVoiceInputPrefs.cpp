/*
 * Loads the stored voice-input settings into checked fields when the object is made, and passes
 * later assignments through the field, the signal and the store, in that order. Two name tables
 * tie the enum values to their stored text and labels. Two duration rules hold the ranges used for
 * loading, for assignment and, for the countdown, for a hub's suggestion. The model base URL is
 * checked once in the constructor and has no setter, so downloadURL works from the same base for
 * the life of the object.
 */
#include "speech/MacVoiceInputPrefs.h"

#include "hub/Pairing.h"

#include "platform/RawValue.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using STTEngine = MacVoiceInputPrefs::STTEngine;
using WhisperModelKind = MacVoiceInputPrefs::WhisperModelKind;

// The second column is what setEngine saves and parseEngine reads back. After a change to it, a
// choice saved under the old text no longer parses and loads as automatic.
constexpr std::array<RawCase<STTEngine>, 4> EngineNames{{
    {STTEngine::automatic, u"auto", "Automatic (On-device)"},
    {STTEngine::whisper, u"whisper", "Built-in Whisper (Metal)"},
    {STTEngine::apple, u"apple", "Apple On-Device"},
    {STTEngine::hub, u"hub", "Paired Hub"},
}};

// The raw text is also the middle of the model's file name, so changing it changes the stored
// setting, the local path and the download URL together.
constexpr std::array<RawCase<WhisperModelKind>, 2> ModelNames{{
    {WhisperModelKind::smallEnQ5_1, u"small.en-q5_1", "Small English (~190 MB)"},
    {WhisperModelKind::largeV3TurboQ5_0, u"large-v3-turbo-q5_0", "Large v3 Turbo (~574 MB)"},
}};

// A duration setting's default and range; a value that is not finite becomes the default.
struct DurationRule {
    double fallback;
    double shortest;
    double longest;

    // The finite test comes before the clamp, so infinity gives the default and not the upper
    // limit: under the cooldown rule 10 becomes 3 and 0 becomes 1.5, but infinity becomes 2.5.
    double corrected(double seconds) const
    {
        return std::isfinite(seconds) ? std::clamp(seconds, shortest, longest) : fallback;
    }
};

constexpr DurationRule CooldownRule{MacVoiceInputPrefs::DefaultCooldownSeconds,
                                    MacVoiceInputPrefs::ShortestCooldownSeconds,
                                    MacVoiceInputPrefs::LongestCooldownSeconds};
constexpr DurationRule SilenceRule{MacVoiceInputPrefs::DefaultSilenceSeconds,
                                   MacVoiceInputPrefs::ShortestSilenceSeconds,
                                   MacVoiceInputPrefs::LongestSilenceSeconds};

double storedDuration(const UserDefaults& defaults, const QString& key, const DurationRule& rule)
{
    return rule.corrected(defaults.doubleValue(key).valueOr(rule.fallback));
}

// Publishes the value, then the corrected one where it differs: observers see a value outside
// the range before the corrected one, which alone is saved.
template<typename Publish>
void assignDuration(UserDefaults& defaults, const QString& key, const DurationRule& rule, double seconds,
                    Publish publish)
{
    // For a silence time of 5, observers get 5 and then 2, and 2 is saved; for 1 they get 1 once.
    publish(seconds);
    const double corrected = rule.corrected(seconds);
    if (corrected != seconds)  // also when it is not a number
        publish(corrected);
    defaults.setDouble(key, corrected);
}

// None unless the text is an absolute https URL (http only to this machine) with a host, a path
// that ends with "/", and no user, query or fragment.
std::optional<QUrl> modelBaseURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool secure = url.scheme() == "https"_L1 || (url.scheme() == "http"_L1 && isLoopbackHubURL(url));
    // The final "/" matters because resolving a file name against a URL replaces whatever follows
    // the last slash. An address with a host but no path fails this test too.
    if (!url.isValid() || !secure || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.path().endsWith(u'/'))
        return std::nullopt;
    return url;
}

}  // namespace

// The initialisers fill the fields directly and not through the setters, so loading emits no
// signal and leaves CooldownKey absent, which effectiveCooldownSeconds relies on.
MacVoiceInputPrefs::MacVoiceInputPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_engine(parseEngine(defaults.stringValue(EngineKey).valueOr(QString())).value_or(STTEngine::automatic))
    , m_whisperModel(parseWhisperModel(defaults.stringValue(WhisperModelKey).valueOr(QString()))
                         .value_or(WhisperModelKind::smallEnQ5_1))
    , m_autoSendCooldownSeconds(storedDuration(defaults, CooldownKey, CooldownRule))
    , m_handsFreeSilenceSeconds(storedDuration(defaults, SilenceKey, SilenceRule))
    , m_sendEarconEnabled(defaults.boolValue(SendEarconKey).valueOr(true))
    , m_handsFreeVADEnabled(defaults.boolValue(HandsFreeVADKey).valueOr(true))
    , m_modelDownloadBaseURL(modelBaseURL(defaults.stringValue(ModelDownloadBaseURLKey).valueOr(QString()))
                                 .value_or(QUrl(DefaultModelDownloadBaseURL.toString())))
{
}

QString MacVoiceInputPrefs::rawValue(STTEngine engine)
{
    return rawCaseOf(EngineNames, engine).raw.toString();
}

std::optional<MacVoiceInputPrefs::STTEngine> MacVoiceInputPrefs::parseEngine(const QString& raw)
{
    return caseWithRawValue(EngineNames, raw);
}

QString MacVoiceInputPrefs::displayName(STTEngine engine)
{
    return localized(rawCaseOf(EngineNames, engine).displayName);
}

QString MacVoiceInputPrefs::rawValue(WhisperModelKind kind)
{
    return rawCaseOf(ModelNames, kind).raw.toString();
}

std::optional<MacVoiceInputPrefs::WhisperModelKind> MacVoiceInputPrefs::parseWhisperModel(const QString& raw)
{
    return caseWithRawValue(ModelNames, raw);
}

QString MacVoiceInputPrefs::displayName(WhisperModelKind kind)
{
    return localized(rawCaseOf(ModelNames, kind).displayName);
}

// The published model files are named after the kind.
QString MacVoiceInputPrefs::modelFileName(WhisperModelKind kind)
{
    return u"ggml-"_s + rawValue(kind) + u".bin"_s;
}

QUrl MacVoiceInputPrefs::downloadURL(WhisperModelKind kind) const
{
    // The file name is resolved as a relative reference: a base ending in "main/" gives
    // "main/ggml-small.en-q5_1.bin" for the small model.
    return m_modelDownloadBaseURL.resolved(QUrl(modelFileName(kind)));
}

void MacVoiceInputPrefs::setEngine(STTEngine engine)
{
    // The field changes before the signal, so a directly connected slot that calls engine() reads
    // the new value. The other setters keep the same order.
    m_engine = engine;
    Q_EMIT engineChanged(engine);
    m_defaults.setString(EngineKey, rawValue(engine));
}

void MacVoiceInputPrefs::setWhisperModel(WhisperModelKind kind)
{
    m_whisperModel = kind;
    Q_EMIT whisperModelChanged(kind);
    m_defaults.setString(WhisperModelKey, rawValue(kind));
}

void MacVoiceInputPrefs::setAutoSendCooldownSeconds(double seconds)
{
    // The callback runs once, or twice when the value needs correcting. Each run sets the field
    // before it emits, so the getter agrees with the value announced.
    assignDuration(m_defaults, CooldownKey, CooldownRule, seconds, [this](double value) {
        m_autoSendCooldownSeconds = value;
        Q_EMIT autoSendCooldownSecondsChanged(value);
    });
}

void MacVoiceInputPrefs::setHandsFreeSilenceSeconds(double seconds)
{
    assignDuration(m_defaults, SilenceKey, SilenceRule, seconds, [this](double value) {
        m_handsFreeSilenceSeconds = value;
        Q_EMIT handsFreeSilenceSecondsChanged(value);
    });
}

void MacVoiceInputPrefs::setSendEarconEnabled(bool enabled)
{
    m_sendEarconEnabled = enabled;
    Q_EMIT sendEarconEnabledChanged(enabled);
    m_defaults.setBool(SendEarconKey, enabled);
}

void MacVoiceInputPrefs::setHandsFreeVADEnabled(bool enabled)
{
    m_handsFreeVADEnabled = enabled;
    Q_EMIT handsFreeVADEnabledChanged(enabled);
    m_defaults.setBool(HandsFreeVADKey, enabled);
}

double MacVoiceInputPrefs::effectiveCooldownSeconds(std::optional<double> hubSuggestion) const
{
    // The test is for the key and not for the value: a user who saved 2.5 keeps 2.5 when the hub
    // suggests 2, while without a saved value the same suggestion gives 2 and a suggestion of 10
    // gives 3.
    if (!m_defaults.contains(CooldownKey) && hubSuggestion && std::isfinite(*hubSuggestion))
        return CooldownRule.corrected(*hubSuggestion);
    return m_autoSendCooldownSeconds;
}
