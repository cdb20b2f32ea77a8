#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class QJsonValue;

// The hub's voice catalog: the default voice, the voice of each agent and the voices the hub can
// speak with. Strict: a missing or mistyped key fails the whole catalog, one bad voice included.
struct MacVoiceCatalog {
    struct Voice {
        QString id;    // as sent
        QString name;  // cleaned, at most 48 code points
        std::optional<QString> accent;
        QString status;  // "installed" is the only value that counts as installed
        std::optional<QString> preview;

        static Voice decode(const QJsonValue& json);
        bool operator==(const Voice&) const = default;

        // The request path of the voice's sample, "/v1/voices/<id>/preview.m4a": only for an
        // installed voice whose id is a lower-case ASCII letter and up to 63 lower-case letters,
        // digits, "_" or "-", and whose announced preview is exactly that path; none otherwise,
        // so an id never reaches a path unchecked.
        std::optional<QString> previewPath() const;
    };

    QString defaultVoice;
    QMap<QString, QString> byAgent;  // agent key -> voice id
    QList<Voice> voices;

    static MacVoiceCatalog decode(const QJsonValue& json);
    bool operator==(const MacVoiceCatalog&) const = default;

    // A voice name as received made fit to show: its first 256 code points cleaned, trimmed of
    // spaces and tabs, then its first 48 code points trimmed again.
    static QString cleanedName(const QString& received);
    // A voice id shown as a name when no catalog names it: capitalised word by word (see
    // capitalizedWords), then cleaned as a received name.
    static QString idLabel(const QString& voiceID);

    // The name of the first voice with this id; none when there is none or its name is empty.
    std::optional<QString> voiceName(const QString& voiceID) const;
    // The voice's name, else its id as a label.
    QString label(const QString& voiceID) const;
    // Whether any voice with this id is installed.
    bool isInstalled(const QString& voiceID) const;
    // The voice of an agent by its key as given, else by the lower-cased key.
    std::optional<QString> agentVoiceID(const QString& agentKey) const;
};
