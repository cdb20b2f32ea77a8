#pragma once

#include "platform/SpeechRecognizer.h"

#include <QString>

#include <memory>
#include <optional>

// The on-device recogniser: CMU PocketSphinx with a model the system's packages install. One
// decoder is loaded on first use, on a thread of the recogniser's own, and kept for every later
// recognition; recognitions take turns on it, a new one waiting until the one before it ended or
// was cancelled. It hears only the words of its pronouncing dictionary and its language model
// offers no way to favour some of them, so contextual strings are not used.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    struct Model {
        QString acousticModel;  // folder
        QString languageModel;
        QString dictionary;
    };

    // The packaged US English model under `root`, when all of it is installed.
    static std::optional<Model>
    installedEnglishModel(const QString& root = QStringLiteral("/usr/share/pocketsphinx/model"));

    explicit PocketSphinxRecognizer(Model model);
    // Waits for the recogniser's thread to end.
    ~PocketSphinxRecognizer() override;

    std::shared_ptr<SpeechRecognitionTask> recognize(std::optional<QStringList> contextualStrings,
                                                     ResultHandler handler) override;

private:
    class Engine;
    std::shared_ptr<Engine> m_engine;
};
