#include "hub/MacVoiceCatalog.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"
#include "platform/TextHelpers.h"

#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The first `count` code points of the text.
QString firstScalars(const QString& text, qsizetype count)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), count);
}

// Trims spaces and tabs only: a voice name keeps any other white space for the sanitiser to judge.
QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}


}  // namespace

QString MacVoiceCatalog::cleanedName(const QString& received)
{
    return trimmedBlanks(firstScalars(trimmedBlanks(sanitizedDisplayText(firstScalars(received, 256))), 48));
}

namespace {

QMap<QString, QString> decodeByAgent(const JsonReader& in)
{
    const QJsonObject object = in.required<QJsonObject>("by_agent");
    QMap<QString, QString> byAgent;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            in.fail("by_agent", "expected texts");
        byAgent.insert(it.key(), it.value().toString());
    }
    return byAgent;
}

}  // namespace

MacVoiceCatalog::Voice MacVoiceCatalog::Voice::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacVoiceCatalog.Voice");
    Voice voice;
    voice.id = in.required<QString>("id");
    voice.name = MacVoiceCatalog::cleanedName(in.required<QString>("name"));
    voice.accent = cleanedAndCut(in.optional<QString>("accent"));
    // Both keys are read, so a mistyped one fails the voice even where the other decides.
    const std::optional<QString> status = in.optional<QString>("status");
    const bool installed = in.optional<bool>("installed").value_or(false);
    voice.status = status ? *status : installed ? u"installed"_s : u"unavailable"_s;
    voice.preview = in.optional<QString>("preview");
    return voice;
}

std::optional<QString> MacVoiceCatalog::Voice::previewPath() const
{
    static const QRegularExpression voiceID(QRegularExpression::anchoredPattern(u"[a-z][a-z0-9_-]{0,63}"_s));
    if (status != "installed"_L1 || !voiceID.match(id).hasMatch())
        return std::nullopt;
    QString path = u"/v1/voices/"_s + id + u"/preview.m4a"_s;
    if (preview != path)
        return std::nullopt;
    return path;
}

MacVoiceCatalog MacVoiceCatalog::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacVoiceCatalog");
    MacVoiceCatalog catalog;
    catalog.defaultVoice = in.required<QString>("default");
    catalog.byAgent = decodeByAgent(in);
    catalog.voices = in.required<QList<Voice>>("voices");
    return catalog;
}

std::optional<QString> MacVoiceCatalog::voiceName(const QString& voiceID) const
{
    for (const Voice& voice : voices) {
        if (voice.id == voiceID)
            return voice.name.isEmpty() ? std::nullopt : std::optional<QString>(voice.name);
    }
    return std::nullopt;
}

QString MacVoiceCatalog::idLabel(const QString& voiceID)
{
    return cleanedName(capitalizedWords(voiceID));
}

QString MacVoiceCatalog::label(const QString& voiceID) const
{
    std::optional<QString> name = voiceName(voiceID);
    return name ? *std::move(name) : idLabel(voiceID);
}

bool MacVoiceCatalog::isInstalled(const QString& voiceID) const
{
    return std::any_of(voices.begin(), voices.end(),
                       [&](const Voice& voice) { return voice.id == voiceID && voice.status == "installed"_L1; });
}

std::optional<QString> MacVoiceCatalog::agentVoiceID(const QString& agentKey) const
{
    if (const auto it = byAgent.constFind(agentKey); it != byAgent.constEnd())
        return *it;
    if (const auto it = byAgent.constFind(agentKey.toLower()); it != byAgent.constEnd())
        return *it;
    return std::nullopt;
}
