#pragma once

#include <QString>

#include <optional>

// Turns one spoken caption piece into its display line: loose spacing and doubled or clashing
// punctuation cleaned, spelled-out terms («pie test», «W S L») and key chords («control plus c»)
// written as they are typed, sentence starts capitalised unless the first word is a command or
// looks technical, and an ellipsis where the piece continues a sentence or stops inside one.
// Pure functions over patterns compiled once; callable from any thread.
namespace MacCaptionFormatter {

struct Formatted {
    QString displayText;
    // The piece stops inside a sentence, so the next piece continues it.
    bool unterminated = false;

    friend bool operator==(const Formatted&, const Formatted&) = default;
};

// The whole transformation; continuing: the previous line of the utterance was unterminated.
Formatted format(const QString& text, bool continuing);
// Spacing, terms, key chords and punctuation cleaned.
QString normalize(const QString& text);
// «control plus c» as «Ctrl+C», with up to one more written modifier or key after it.
QString keyChords(const QString& text);
// The written name of a spoken key token («c» «C», «escape» «Escape», «f01» «F1»).
std::optional<QString> keyName(const QString& token);
// Ends with a sentence mark, closing quotes and brackets aside.
bool endsSentence(const QString& text);
// The first letter upper-cased unless the first word is a command or looks technical.
QString capitalizingFirstWord(const QString& text);

}  // namespace MacCaptionFormatter
