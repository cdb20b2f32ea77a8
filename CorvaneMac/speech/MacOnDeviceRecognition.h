#pragma once

#include "platform/SettingsKey.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

class SpeechRecognizer;
class UserDefaults;

// Whether and with what the live preview recognises speech on this computer. Recognition runs
// only once the user has allowed it (a stored consent stands for the authorisation), only for
// English, and only with an installed model. Main thread only; the defaults store must outlive it.
class MacOnDeviceRecognition final {
public:
    // The user's consent to on-device speech recognition.
    static constexpr SettingsKey ConsentKey{u"cv.mac.stt.onDeviceRecognitionAllowed", u"MacOnDeviceRecognition",
                                            u"false"};

    // The English recogniser, or none when its model is not installed.
    using EnglishRecognizer = std::function<std::shared_ptr<SpeechRecognizer>()>;

    // With the packaged PocketSphinx model, loaded once on first use and kept.
    explicit MacOnDeviceRecognition(UserDefaults& defaults);
    MacOnDeviceRecognition(UserDefaults& defaults, EnglishRecognizer englishRecognizer);

    bool isAuthorized() const;
    // No answer of the user's is stored yet (nor one that can be read).
    bool isNotDetermined() const;
    // Stores the user's consent: granted exactly when the model is installed. Answers whether
    // recognition may now run.
    bool requestAuthorization();
    // The recogniser for `locale`: none without consent, for another language than English (the C
    // locale counts as English), or without the model.
    std::shared_ptr<SpeechRecognizer> makeOnDeviceRecognizer(const QLocale& locale) const;

private:
    UserDefaults& m_defaults;
    EnglishRecognizer m_englishRecognizer;
};
