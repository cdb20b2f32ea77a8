/*
 * Condenses the hub and talk readings into one glyph, one status text and an optional voice line,
 * and draws the glyph's image from the SVG resources. MacStatusSnapshot::make starts from the line
 * that hubStatusLine picks, lets notices and an open microphone replace it, then appends pending
 * counts and the voice line. The glyph is chosen by its own order of priority, so text and glyph
 * can report different things. statusImage builds its resource path from the glyph's raw value, so
 * the name table and the resource names must change together.
 */
#include "shell/MacStatusSnapshot.h"

#include "hub/DisplayText.h"
#include "platform/RawValue.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/VoicePresenceText.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype RecipientNameLimit = 256;

constexpr std::array<RawCase<MacStatusGlyph>, 4> GlyphNames{{
    {MacStatusGlyph::healthy, u"healthy"},
    {MacStatusGlyph::attention, u"attention"},
    {MacStatusGlyph::problem, u"problem"},
    {MacStatusGlyph::microphone, u"microphone"},
}};

// Only real times count: a value that is not finite never expires.
qlonglong countAfter(const QList<double>& expiries, double now)
{
    // The comparison is strict: with now at 100, the expiries 100, 101 and infinity count as 1.
    return std::count_if(expiries.begin(), expiries.end(),
                         [now](double expiry) { return std::isfinite(expiry) && expiry > now; });
}

QPixmap renderedSvg(const QString& path, int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    return pixmap;
}

// The glyph for light trays ringed by the one for dark trays, so that it shows on either.
QPixmap outlinedGlyph(const QPixmap& darkInk, const QPixmap& lightInk, int ratio)
{
    QPixmap outlined(darkInk.size());
    outlined.fill(Qt::transparent);
    QPainter painter(&outlined);
    // The offsets run over -ratio, 0 and ratio on both axes, which puts eight light copies around
    // the centre. The ratio must be at least 1, since a step of 0 would never end the loop.
    for (int dx = -ratio; dx <= ratio; dx += ratio) {
        for (int dy = -ratio; dy <= ratio; dy += ratio) {
            if (dx != 0 || dy != 0)
                painter.drawPixmap(dx, dy, lightInk);
        }
    }
    // Drawn last, so that the dark glyph covers the light copies and only their rim shows.
    painter.drawPixmap(0, 0, darkInk);
    return outlined;
}

}  // namespace

// Outside any namespace, as resource initialisers must be.
static void loadShellResources()
{
    // The images live in this static library, which nothing else references.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    Q_UNUSED(loaded);
}

QString rawValue(MacStatusGlyph glyph)
{
    return rawCaseOf(GlyphNames, glyph).raw.toString();
}

std::optional<MacStatusGlyph> statusGlyphFromRawValue(const QString& raw)
{
    return caseWithRawValue(GlyphNames, raw);
}

QIcon statusImage(MacStatusGlyph glyph, int size, std::optional<bool> darkBackground)
{
    loadShellResources();
    const auto path = [&glyph, size](bool dark) {
        // The folder names the background, not the ink: a healthy glyph of size 18 for a dark
        // background is ":/status/dark/Status-healthy-18.svg", drawn light.
        return u":/status/%1/Status-%2-%3.svg"_s.arg(dark ? u"dark"_s : u"light"_s, rawValue(glyph), QString::number(size));
    };
    QIcon icon;
    if (!QFile::exists(path(false))) {
        QPixmap blank(size, size);
        blank.fill(Qt::transparent);
        icon.addPixmap(blank);
        return icon;
    }
    // Size 18 gives pixmaps of 18 and 36 pixels; the device pixel ratio set on each makes both
    // measure 18 points.
    for (const int ratio : {1, 2}) {
        QPixmap pixmap = darkBackground ? renderedSvg(path(*darkBackground), size * ratio)
                                        : outlinedGlyph(renderedSvg(path(false), size * ratio),
                                                        renderedSvg(path(true), size * ratio), ratio);
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

MacHubStatusLine hubStatusLine(const MacHubStatusInput& hub)
{
    // The first match wins, so a hub awaiting confirmation says so whether or not it is paired or
    // reachable.
    if (hub.awaitingConfirmation)
        return {localized("Verify hub address"), u"exclamationmark.circle"_s, 1};
    if (!hub.paired)
        return {localized("Unpaired"), u"circle"_s, 1};
    if (hub.reachable && hub.agentsRunning)
        return {localized("Connected"), u"checkmark"_s, 0};
    if (hub.reachable)
        return {localized("Check services"), u"exclamationmark.circle"_s, 1};
    return {localized("Hub unreachable"), u"minus.circle"_s, 2};
}

MacStatusSnapshot MacStatusSnapshot::make(const MacHubStatusInput& hub, const MacTalkStatusInput& talk, bool dictating,
                                          const QDateTime& now)
{
    const MacHubStatusLine line = hubStatusLine(hub);
    // Milliseconds become seconds to match the unit of the expiry lists.
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    const qlonglong approvals = countAfter(hub.approvalExpiries, seconds);
    const qlonglong secrets = countAfter(hub.secretExpiries, seconds);
    const bool talking = talk.phase == MacTalkPhase::recording && talk.hasRecorder;
    const bool microphone = talking || dictating;
    // The notice is recognised by its localized text, so whoever sets it must use this same
    // string.
    const QString unlockToTalk = localized("Unlock to talk");
    const bool needsAttention = line.level == 1 || approvals + secrets > 0 || talk.phase == MacTalkPhase::choose
                                || talk.phase == MacTalkPhase::permission || talk.hasShortcutError
                                || talk.notice == unlockToTalk;

    // The unlock notice outranks an open microphone here, while the glyph still shows the
    // microphone.
    QString text;
    if (talk.notice == unlockToTalk)
        text = talk.notice;
    else if (talking && talk.lockedRecipient)
        text = localized("Microphone open, %1")
                   .arg(graphemePrefix(sanitizedDisplayText(talk.lockedRecipient->displayName()), RecipientNameLimit));
    else if (dictating)
        text = localized("Microphone open");
    else
        text = line.text;

    // Stays empty for an unpaired hub that is not playing here. The muted flag counts only while
    // the hub is reachable.
    std::optional<QString> voiceStatus;
    if (hub.playingHere)
        voiceStatus = localized("Playing on this Mac");
    else if (hub.paired)
        voiceStatus = voicePresenceText(hub.reachable && hub.muted, hub.speaking, hub.voiceName, hub.speakingVoiceName);

    // With two approvals and no secret requests, "Connected" becomes "Connected. Pending
    // approvals: 2. Secret requests: 0."
    if (approvals + secrets >= 1)
        text = localized("%1. Pending approvals: %2. Secret requests: %3.")
                   .arg(text, QString::number(approvals), QString::number(secrets));

    MacStatusSnapshot snapshot;
    // The pending counts already end the text with a full stop.
    const QString separator = text.endsWith(u'.') ? u" "_s : u". "_s;
    snapshot.value = voiceStatus ? text + separator + *voiceStatus : text;
    snapshot.voiceStatus = voiceStatus;
    // An open microphone comes first. A paired but unreachable hub shows the problem glyph even
    // with approvals pending, because attention needs a reachable hub once paired.
    if (microphone)
        snapshot.glyph = MacStatusGlyph::microphone;
    else if (!hub.paired || (needsAttention && hub.reachable))
        snapshot.glyph = MacStatusGlyph::attention;
    else if (hub.reachable)
        snapshot.glyph = MacStatusGlyph::healthy;
    else
        snapshot.glyph = MacStatusGlyph::problem;
    return snapshot;
}
