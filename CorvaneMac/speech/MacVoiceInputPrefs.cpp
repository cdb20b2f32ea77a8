#include "speech/MacVoiceInputPrefs.h"

#include "hub/Pairing.h"

#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using STTEngine = MacVoiceInputPrefs::STTEngine;
using WhisperModelKind = MacVoiceInputPrefs::WhisperModelKind;

struct EngineNames {
    STTEngine engine;
    QString raw;
    const char* display;
};

const std::array<EngineNames, 4> Engines{{
    {STTEngine::automatic, u"auto"_s, "Automatic (On-device)"},
    {STTEngine::whisper, u"whisper"_s, "Built-in Whisper (Metal)"},
    {STTEngine::apple, u"apple"_s, "Apple On-Device"},
    {STTEngine::hub, u"hub"_s, "Paired Hub"},
}};

struct ModelNames {
    WhisperModelKind kind;
    QString raw;
    const char* display;
    QString fileName;
};

const std::array<ModelNames, 2> Models{{
    {WhisperModelKind::smallEnQ5_1, u"small.en-q5_1"_s, "Small English (~190 MB)", u"ggml-small.en-q5_1.bin"_s},
    {WhisperModelKind::largeV3TurboQ5_0, u"large-v3-turbo-q5_0"_s, "Large v3 Turbo (~574 MB)",
     u"ggml-large-v3-turbo-q5_0.bin"_s},
}};

template<typename Row, typename Value>
const Row& rowOf(const auto& table, Value value, Value Row::*field)
{
    return *std::find_if(table.begin(), table.end(), [&](const Row& row) { return row.*field == value; });
}

template<typename Row, typename Value>
std::optional<Value> parsed(const auto& table, const QString& raw, Value Row::*field)
{
    for (const Row& row : table) {
        if (row.raw == raw)
            return row.*field;
    }
    return std::nullopt;
}

// A duration setting's default and range; a value that is not finite becomes the default.
struct DurationRule {
    double fallback;
    double shortest;
    double longest;

    double corrected(double seconds) const
    {
        return std::isfinite(seconds) ? std::clamp(seconds, shortest, longest) : fallback;
    }
};

constexpr DurationRule CooldownRule{MacVoiceInputPrefs::DefaultCooldownSeconds, MacVoiceInputPrefs::ShortestCooldownSeconds,
                                    MacVoiceInputPrefs::LongestCooldownSeconds};
constexpr DurationRule SilenceRule{MacVoiceInputPrefs::DefaultSilenceSeconds, MacVoiceInputPrefs::ShortestSilenceSeconds,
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
    if (!url.isValid() || !secure || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.path().endsWith(u'/'))
        return std::nullopt;
    return url;
}

}  // namespace

MacVoiceInputPrefs::MacVoiceInputPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_engine(parseEngine(defaults.stringValue(EngineKey).valueOr(QString())).value_or(STTEngine::automatic)),
      m_whisperModel(parseWhisperModel(defaults.stringValue(WhisperModelKey).valueOr(QString()))
                         .value_or(WhisperModelKind::smallEnQ5_1)),
      m_autoSendCooldownSeconds(storedDuration(defaults, CooldownKey, CooldownRule)),
      m_handsFreeSilenceSeconds(storedDuration(defaults, SilenceKey, SilenceRule)),
      m_sendEarconEnabled(defaults.boolValue(SendEarconKey).valueOr(true)),
      m_handsFreeVADEnabled(defaults.boolValue(HandsFreeVADKey).valueOr(true)),
      m_modelDownloadBaseURL(modelBaseURL(defaults.stringValue(ModelDownloadBaseURLKey).valueOr(QString()))
                                 .value_or(QUrl(DefaultModelDownloadBaseURL)))
{
}

MacVoiceInputPrefs& MacVoiceInputPrefs::shared()
{
    static UserDefaults defaults;
    static MacVoiceInputPrefs prefs(defaults);
    return prefs;
}

QString MacVoiceInputPrefs::rawValue(STTEngine engine)
{
    return rowOf(Engines, engine, &EngineNames::engine).raw;
}

std::optional<MacVoiceInputPrefs::STTEngine> MacVoiceInputPrefs::parseEngine(const QString& raw)
{
    return parsed(Engines, raw, &EngineNames::engine);
}

QString MacVoiceInputPrefs::displayName(STTEngine engine)
{
    return localized(rowOf(Engines, engine, &EngineNames::engine).display);
}

QString MacVoiceInputPrefs::rawValue(WhisperModelKind kind)
{
    return rowOf(Models, kind, &ModelNames::kind).raw;
}

std::optional<MacVoiceInputPrefs::WhisperModelKind> MacVoiceInputPrefs::parseWhisperModel(const QString& raw)
{
    return parsed(Models, raw, &ModelNames::kind);
}

QString MacVoiceInputPrefs::displayName(WhisperModelKind kind)
{
    return localized(rowOf(Models, kind, &ModelNames::kind).display);
}

QString MacVoiceInputPrefs::modelFileName(WhisperModelKind kind)
{
    return rowOf(Models, kind, &ModelNames::kind).fileName;
}

QUrl MacVoiceInputPrefs::downloadURL(WhisperModelKind kind) const
{
    return m_modelDownloadBaseURL.resolved(QUrl(modelFileName(kind)));
}

void MacVoiceInputPrefs::setEngine(STTEngine engine)
{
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
    if (!m_defaults.contains(CooldownKey) && hubSuggestion && std::isfinite(*hubSuggestion))
        return CooldownRule.corrected(*hubSuggestion);
    return m_autoSendCooldownSeconds;
}
