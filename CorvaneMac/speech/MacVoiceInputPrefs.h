#pragma once

#include "platform/SettingsKey.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class UserDefaults;

// The user's voice-input settings: the speech engine, the local Whisper model, the automatic-send
// countdown, the hands-free silence time, the send chime and hands-free silence detection. Read
// from the user defaults when made, without writing anything back; every assignment publishes the
// field and saves it at once. Main thread only; the defaults store must outlive the preferences.
class MacVoiceInputPrefs final : public QObject {
    Q_OBJECT

public:
    // Which engine transcribes captures; stored as "auto", "whisper", "apple" and "hub".
    enum class STTEngine { automatic, whisper, apple, hub };
    Q_ENUM(STTEngine)
    static constexpr std::array AllEngines{STTEngine::automatic, STTEngine::whisper, STTEngine::apple, STTEngine::hub};

    // The local Whisper models; stored as "small.en-q5_1" and "large-v3-turbo-q5_0".
    enum class WhisperModelKind { smallEnQ5_1, largeV3TurboQ5_0 };
    Q_ENUM(WhisperModelKind)
    static constexpr std::array AllWhisperModels{WhisperModelKind::smallEnQ5_1, WhisperModelKind::largeV3TurboQ5_0};

    static constexpr SettingsKey EngineKey{u"cv.mac.stt.engine", u"MacVoiceInputPrefs", u"auto"};
    static constexpr SettingsKey WhisperModelKey{u"cv.mac.stt.whisperModel", u"MacVoiceInputPrefs", u"small.en-q5_1"};
    static constexpr SettingsKey CooldownKey{u"cv.mac.voice.cooldownSeconds", u"MacVoiceInputPrefs",
                                             u"the hub's suggestion, else 2.5"};
    static constexpr SettingsKey SilenceKey{u"cv.mac.voice.silenceSeconds", u"MacVoiceInputPrefs", u"1.45"};
    static constexpr SettingsKey SendEarconKey{u"cv.mac.voice.sendEarcon", u"MacVoiceInputPrefs", u"true"};
    static constexpr SettingsKey HandsFreeVADKey{u"cv.mac.voice.handsFreeVAD", u"MacVoiceInputPrefs", u"true"};
    // Where the model files are downloaded from: an absolute https URL (http only to this machine)
    // that ends with "/", without user, query or fragment. Set by hand; any other value counts as
    // absent and is left as it is.
    static constexpr QStringView DefaultModelDownloadBaseURL =
        u"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
    static constexpr SettingsKey ModelDownloadBaseURLKey{u"cv.mac.stt.modelDownloadBaseURL", u"MacVoiceInputPrefs",
                                                         DefaultModelDownloadBaseURL};

    static constexpr double DefaultCooldownSeconds = 2.5;
    static constexpr double ShortestCooldownSeconds = 1.5;
    static constexpr double LongestCooldownSeconds = 3;
    static constexpr double DefaultSilenceSeconds = 1.45;
    static constexpr double ShortestSilenceSeconds = 0.7;
    static constexpr double LongestSilenceSeconds = 2;

    explicit MacVoiceInputPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    static QString rawValue(STTEngine engine);
    static std::optional<STTEngine> parseEngine(const QString& raw);
    static QString displayName(STTEngine engine);

    static QString rawValue(WhisperModelKind kind);
    static std::optional<WhisperModelKind> parseWhisperModel(const QString& raw);
    static QString displayName(WhisperModelKind kind);
    static QString modelFileName(WhisperModelKind kind);

    // The model download base URL followed by the kind's model file name.
    QUrl downloadURL(WhisperModelKind kind) const;

    // Published fields, announced on every assignment. Absent, unreadable or unknown stored values
    // give the defaults: engine automatic, the small English model, countdown 2.5 s (1.5 to 3),
    // silence 1.45 s (0.7 to 2), chime and detection on. A duration outside its range, or not
    // finite, is published as given and then once more corrected, and only the corrected one is
    // saved.
    STTEngine engine() const { return m_engine; }
    void setEngine(STTEngine engine);
    WhisperModelKind whisperModel() const { return m_whisperModel; }
    void setWhisperModel(WhisperModelKind kind);
    double autoSendCooldownSeconds() const { return m_autoSendCooldownSeconds; }
    void setAutoSendCooldownSeconds(double seconds);
    double handsFreeSilenceSeconds() const { return m_handsFreeSilenceSeconds; }
    void setHandsFreeSilenceSeconds(double seconds);
    bool sendEarconEnabled() const { return m_sendEarconEnabled; }
    void setSendEarconEnabled(bool enabled);
    bool handsFreeVADEnabled() const { return m_handsFreeVADEnabled; }
    void setHandsFreeVADEnabled(bool enabled);

    // The countdown to use: the user's own once they have ever set one; otherwise the hub's
    // finite suggestion limited to 1.5 to 3 seconds; otherwise the user's default.
    double effectiveCooldownSeconds(std::optional<double> hubSuggestion) const;

Q_SIGNALS:
    void engineChanged(MacVoiceInputPrefs::STTEngine engine);
    void whisperModelChanged(MacVoiceInputPrefs::WhisperModelKind kind);
    void autoSendCooldownSecondsChanged(double seconds);
    void handsFreeSilenceSecondsChanged(double seconds);
    void sendEarconEnabledChanged(bool enabled);
    void handsFreeVADEnabledChanged(bool enabled);

private:
    UserDefaults& m_defaults;
    STTEngine m_engine = STTEngine::automatic;
    WhisperModelKind m_whisperModel = WhisperModelKind::smallEnQ5_1;
    double m_autoSendCooldownSeconds = DefaultCooldownSeconds;
    double m_handsFreeSilenceSeconds = DefaultSilenceSeconds;
    bool m_sendEarconEnabled = true;
    bool m_handsFreeVADEnabled = true;
    QUrl m_modelDownloadBaseURL;
};
