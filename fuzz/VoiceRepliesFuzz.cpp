// Feeds hub replies to the voice settings' readers: the voice catalog (and the preview path of each
// of its voices), the acknowledgements of a voice and of a language, and a machine catalog reduced
// to agent names. A reader may refuse a reply only with its own failure (DecodeError,
// MacAcknowledgementError, HubError badResponse); it must never crash or throw anything else.
// Voice names must come out clean and short, a preview path only ever names the voice's own sample,
// a confirmed voice or language is the one sent, and agent keys are short and clean.
//
// Input: one byte choosing the reader, then the reply body (JSON; for the preview path, the voice
// id as text).

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/HubControlCalls.h"
#include "hub/HubError.h"
#include "hub/HubVoiceReads.h"
#include "hub/JsonReader.h"
#include "hub/MacControlRefusal.h"
#include "hub/MacVoiceCatalog.h"
#include "platform/TextHelpers.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "VoiceRepliesFuzz: %s\n", what);
        std::abort();
    }
}

bool isSampleId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64 || id.front() < u'a' || id.front() > u'z')
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    });
}

void checkPreviewPath(const MacVoiceCatalog::Voice& voice)
{
    const std::optional<QString> path = voice.previewPath();
    if (!path)
        return;
    check(voice.status == "installed"_L1, "a preview path for a voice that is not installed");
    check(isSampleId(voice.id), "a preview path for an id outside the sample rule");
    check(*path == u"/v1/voices/"_s + voice.id + u"/preview.m4a"_s, "a preview path other than the voice's own");
    check(voice.preview == *path, "a preview path the catalog did not announce");
}

void catalog(const QByteArray& body)
{
    const MacVoiceCatalog decoded = JsonReader::decodeBody<MacVoiceCatalog>(body, "Fuzz");
    for (const MacVoiceCatalog::Voice& voice : decoded.voices) {
        check(sanitizedDisplayText(voice.name) == voice.name, "a voice name that is not clean");
        check(voice.name.toUcs4().size() <= 48, "a voice name over 48 code points");
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        check(voice.name.isEmpty() || (!blank(voice.name.front()) && !blank(voice.name.back())),
              "a voice name with blanks at its ends");
        if (voice.accent)
            check(cleanedAndCut(*voice.accent) == *voice.accent, "an accent that is not clean and cut");
        checkPreviewPath(voice);
        check(decoded.isInstalled(voice.id) || voice.status != "installed"_L1, "an installed voice not found installed");
    }
}

void voiceAcknowledgement(const QByteArray& body)
{
    for (const std::optional<QString>& agent : {std::optional<QString>(), std::optional(u"codex"_s)}) {
        try {
            const MacVoiceCatalog confirmed = HubControlCalls::voiceAcknowledgement(body, u"nova"_s, agent);
            const QString shown = agent ? confirmed.byAgent.value(*agent) : confirmed.defaultVoice;
            check(shown == u"nova"_s, "a voice confirmed that the catalog does not show");
        } catch (const MacAcknowledgementError&) {
        }
    }
}

void languageAcknowledgement(const QByteArray& body)
{
    try {
        const QString language = HubControlCalls::languageAcknowledgement(body, u"caf\u00e9"_s);
        check(canonicallyEqual(language, u"caf\u00e9"_s), "a language confirmed that was not sent");
    } catch (const MacAcknowledgementError&) {
    }
}

void agentNames(const QByteArray& body)
{
    const QMap<QString, QString> names = HubVoiceReads::agentNamesFrom(body, u"mac-1"_s);
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        check(!it.key().isEmpty() && it.key().toUtf8().size() <= 128, "an agent key empty or over 128 bytes");
        check(cleanedAndCut(it.key()) == it.key(), "an agent key that is not clean");
    }
}

void previewPath(const QByteArray& body)
{
    MacVoiceCatalog::Voice voice;
    voice.id = QString::fromUtf8(body);
    voice.status = u"installed"_s;
    voice.preview = u"/v1/voices/"_s + voice.id + u"/preview.m4a"_s;
    checkPreviewPath(voice);
}

const std::function<void(const QByteArray&)> readers[] = {
    catalog, voiceAcknowledgement, languageAcknowledgement, agentNames, previewPath,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto& read = readers[data[0] % std::size(readers)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        read(body);
    } catch (const DecodeError&) {
    } catch (const HubError& error) {
        check(error.kind() == HubError::Kind::badResponse, "a reader failing with another hub error");
    }
    return 0;
}
