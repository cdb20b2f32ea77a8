/*
 * Gates on-device recognition behind a stored consent, an English locale and an installed model.
 * The recogniser comes from a replaceable function; the default one loads the packaged model on
 * demand and shares it between callers.
 */
#include "speech/MacOnDeviceRecognition.h"

#include "platform/PocketSphinxRecognizer.h"
#include "platform/UserDefaults.h"

namespace {

MacOnDeviceRecognition::EnglishRecognizer packagedRecognizer()
{
    // The outer pointer lets copies of the returned function share one recogniser. A missing model
    // is not remembered, so a later call looks again.
    auto loaded = std::make_shared<std::shared_ptr<SpeechRecognizer>>();
    return [loaded]() -> std::shared_ptr<SpeechRecognizer> {
        if (!*loaded) {
            std::optional<PocketSphinxRecognizer::Model> model = PocketSphinxRecognizer::installedEnglishModel();
            if (!model)
                return nullptr;
            *loaded = std::make_shared<PocketSphinxRecognizer>(std::move(*model));
        }
        return *loaded;
    };
}

}  // namespace

MacOnDeviceRecognition::MacOnDeviceRecognition(UserDefaults& defaults)
    : MacOnDeviceRecognition(defaults, packagedRecognizer())
{
}

MacOnDeviceRecognition::MacOnDeviceRecognition(UserDefaults& defaults, EnglishRecognizer englishRecognizer)
    : m_defaults(defaults)
    , m_englishRecognizer(std::move(englishRecognizer))
{
}

bool MacOnDeviceRecognition::isAuthorized() const
{
    return m_defaults.boolValue(ConsentKey).valueOr(false);
}

bool MacOnDeviceRecognition::isNotDetermined() const
{
    // A stored refusal is valid and so counts as determined, though isAuthorized() is false for
    // both.
    return !m_defaults.boolValue(ConsentKey).isValid();
}

bool MacOnDeviceRecognition::requestAuthorization()
{
    const bool granted = m_englishRecognizer() != nullptr;
    m_defaults.setBool(ConsentKey, granted);
    return granted;
}

std::shared_ptr<SpeechRecognizer> MacOnDeviceRecognition::makeOnDeviceRecognizer(const QLocale& locale) const
{
    // The C locale, a desktop without a language of its own, shows English.
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    // Checked before the function is called, so no model is loaded without consent or for, say, a
    // German locale.
    if (!isAuthorized() || !english)
        return nullptr;
    return m_englishRecognizer();
}
