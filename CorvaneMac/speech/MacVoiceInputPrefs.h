#pragma once

#include "platform/SettingsKey.h"

#include <QObject>
#include <QString>

#include <optional>

class UserDefaults;

// The user's voice-input settings: the speech engine, the automatic-send countdown, the hands-free
// silence time, the send chime and hands-free silence detection. Read from the user defaults when
// made. Main thread only; the defaults store must outlive the preferences.
class MacVoiceInputPrefs final : public QObject {
    Q_OBJECT

public:
    // Which engine transcribes captures; stored as "auto", "whisper", "apple" and "hub".
    enum class STTEngine { automatic, whisper, apple, hub };
    Q_ENUM(STTEngine)

    static constexpr SettingsKey EngineKey{u"cv.mac.stt.engine", u"MacVoiceInputPrefs", u"auto"};
    static constexpr SettingsKey CooldownKey{u"cv.mac.voice.cooldownSeconds", u"MacVoiceInputPrefs", u"the hub's suggestion, else 2.5"};
    static constexpr SettingsKey SilenceKey{u"cv.mac.voice.silenceSeconds", u"MacVoiceInputPrefs", u"1.45"};
    static constexpr SettingsKey SendEarconKey{u"cv.mac.voice.sendEarcon", u"MacVoiceInputPrefs", u"true"};
    static constexpr SettingsKey HandsFreeVADKey{u"cv.mac.voice.handsFreeVAD", u"MacVoiceInputPrefs", u"true"};

    static constexpr double DefaultCooldownSeconds = 2.5;
    static constexpr double ShortestCooldownSeconds = 1.5;
    static constexpr double LongestCooldownSeconds = 3;
    static constexpr double DefaultSilenceSeconds = 1.45;
    static constexpr double ShortestSilenceSeconds = 0.7;
    static constexpr double LongestSilenceSeconds = 2;

    explicit MacVoiceInputPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    static QString rawValue(STTEngine engine);
    static std::optional<STTEngine> parseEngine(const QString& raw);

    // Published fields. Absent, unreadable or unknown stored values give the defaults: engine
    // automatic, countdown 2.5 s (1.5 to 3), silence 1.45 s (0.7 to 2), chime and detection on.
    STTEngine engine() const { return m_engine; }
    double autoSendCooldownSeconds() const { return m_autoSendCooldownSeconds; }
    double handsFreeSilenceSeconds() const { return m_handsFreeSilenceSeconds; }
    bool sendEarconEnabled() const { return m_sendEarconEnabled; }
    bool handsFreeVADEnabled() const { return m_handsFreeVADEnabled; }

    // The countdown to use: the user's own once they have ever set one; otherwise the hub's
    // finite suggestion limited to 1.5 to 3 seconds; otherwise the user's default.
    double effectiveCooldownSeconds(std::optional<double> hubSuggestion) const;

Q_SIGNALS:
    void engineChanged(MacVoiceInputPrefs::STTEngine engine);
    void autoSendCooldownSecondsChanged(double seconds);
    void handsFreeSilenceSecondsChanged(double seconds);
    void sendEarconEnabledChanged(bool enabled);
    void handsFreeVADEnabledChanged(bool enabled);

private:
    UserDefaults& m_defaults;
    STTEngine m_engine = STTEngine::automatic;
    double m_autoSendCooldownSeconds = DefaultCooldownSeconds;
    double m_handsFreeSilenceSeconds = DefaultSilenceSeconds;
    bool m_sendEarconEnabled = true;
    bool m_handsFreeVADEnabled = true;
};
