/*
 * Pins down how the hub state, the talk state, a dictation flag and the current time become one
 * glyph, one line of text and an optional voice line. The main table starts each case from a
 * healthy connected hub, changes it and compares all three results. The other tests take the
 * building blocks on their own: the hub line, the drawn glyph images and the voice presence text.
 * Expected texts are written out in full, so a change of wording or of which condition wins shows
 * up here.
 */
#include "shell/MacStatusSnapshot.h"
#include "shell/VoicePresenceText.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The same instant in the two forms the tests need: a date for make() and plain seconds for the
// expiry lists. Change both together, or the expiry cases no longer sit at and just after the
// current time.
const QDateTime Now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
constexpr double NowSeconds = 1'700'000'000;

// The starting point of the table: paired, reachable and with agents running, which gives the
// healthy glyph. The two voice names differ so that an expected text shows whether the default
// voice or the speaking voice was used.
MacHubStatusInput connected()
{
    MacHubStatusInput hub;
    hub.paired = true;
    hub.reachable = true;
    hub.agentsRunning = true;
    hub.voiceName = u"Mirel"_s;
    hub.speakingVoiceName = u"Aster"_s;
    return hub;
}

// Label and name differ, so a text such as "Microphone open, Fix build" can only come from the
// name.
SessionCard recipient(const QString& name)
{
    SessionCard card;
    card.label = u"label"_s;
    card.name = name;
    return card;
}

}  // namespace

// Several conditions can hold at once, and the table fixes which one wins. An unreachable hub
// outranks pending approvals and ignores muting, playing here outranks muted, and muted outranks a
// known speaker. The microphone counts as open while dictating, or while recording with a recorder
// present; the recording phase alone is not enough.
TEST(MacStatusSnapshot, glyphAndTextsFollowHubAndTalk)
{
    struct Case {
        const char* name;
        // Changes the three inputs in place. The unpaired cases assign an empty hub first, since
        // the one handed in is already connected.
        std::function<void(MacHubStatusInput&, MacTalkStatusInput&, bool&)> setUp;
        MacStatusGlyph glyph;
        QString value;
        // Holds no value in the two unpaired cases, whose text has no voice part either.
        std::optional<QString> voiceStatus;
    };
    // An expiry counts only while it lies after Now: entries at +1, +2 and +0 seconds give
    // "Pending approvals: 2". Once either list has a live entry both counts are shown, the zero
    // one too. Where there is a voice status, the value ends with that same text.
    const Case cases[] = {
        {"unpaired", [](auto& hub, auto&, auto&) { hub = {}; }, MacStatusGlyph::attention, u"Unpaired"_s, std::nullopt},
        {"awaitingConfirmationWinsOverUnpaired", [](auto& hub, auto&, auto&) { hub = {}; hub.awaitingConfirmation = true; },
         MacStatusGlyph::attention, u"Verify hub address"_s, std::nullopt},
        {"healthy", [](auto&, auto&, auto&) {}, MacStatusGlyph::healthy, u"Connected. Default voice: Mirel"_s,
         u"Default voice: Mirel"_s},
        {"agentsDown", [](auto& hub, auto&, auto&) { hub.agentsRunning = false; }, MacStatusGlyph::attention,
         u"Check services. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"unreachableWithApprovalStaysProblem",
         [](auto& hub, auto&, auto&) { hub.reachable = false; hub.approvalExpiries = {NowSeconds + 30}; },
         MacStatusGlyph::problem, u"Hub unreachable. Pending approvals: 1. Secret requests: 0. Default voice: Mirel"_s,
         u"Default voice: Mirel"_s},
        {"twoApprovals",
         [](auto& hub, auto&, auto&) { hub.approvalExpiries = {NowSeconds + 1, NowSeconds + 2, NowSeconds}; },
         MacStatusGlyph::attention, u"Connected. Pending approvals: 2. Secret requests: 0. Default voice: Mirel"_s,
         u"Default voice: Mirel"_s},
        {"secretRequestCounts", [](auto& hub, auto&, auto&) { hub.secretExpiries = {NowSeconds + 5}; },
         MacStatusGlyph::attention, u"Connected. Pending approvals: 0. Secret requests: 1. Default voice: Mirel"_s,
         u"Default voice: Mirel"_s},
        {"recordingWithRecipient",
         [](auto&, auto& talk, auto&) {
             // Phase, recorder and recipient are all needed for this text: the next two cases
             // leave out the recipient or the recorder and get the plain hub line. The line break
             // in the name becomes a space, which keeps the status on one line.
             talk.phase = MacTalkPhase::recording;
             talk.hasRecorder = true;
             talk.lockedRecipient = recipient(u"Fix\nbuild"_s);
         },
         MacStatusGlyph::microphone, u"Microphone open, Fix build. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"recordingWithoutRecipientShowsHubLine",
         [](auto&, auto& talk, auto&) { talk.phase = MacTalkPhase::recording; talk.hasRecorder = true; },
         MacStatusGlyph::microphone, u"Connected. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"recordingWithoutRecorderIsNotTalking",
         [](auto&, auto& talk, auto&) { talk.phase = MacTalkPhase::recording; talk.lockedRecipient = recipient(u"A"_s); },
         MacStatusGlyph::healthy, u"Connected. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"dictating", [](auto&, auto&, bool& dictating) { dictating = true; }, MacStatusGlyph::microphone,
         u"Microphone open. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"unlockNoticeWinsOverMicrophone",
         [](auto&, auto& talk, auto&) {
             // An open microphone plus a notice: the glyph stays on the microphone while the text
             // switches to the notice, so glyph and text follow different orders of precedence.
             talk.phase = MacTalkPhase::recording;
             talk.hasRecorder = true;
             talk.lockedRecipient = recipient(u"A"_s);
             talk.notice = u"Unlock to talk"_s;
         },
         MacStatusGlyph::microphone, u"Unlock to talk. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"unlockNoticeNeedsAttention", [](auto&, auto& talk, auto&) { talk.notice = u"Unlock to talk"_s; },
         MacStatusGlyph::attention, u"Unlock to talk. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"choosingNeedsAttention", [](auto&, auto& talk, auto&) { talk.phase = MacTalkPhase::choose; },
         MacStatusGlyph::attention, u"Connected. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"shortcutErrorNeedsAttention", [](auto&, auto& talk, auto&) { talk.hasShortcutError = true; },
         MacStatusGlyph::attention, u"Connected. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"playingHere", [](auto& hub, auto&, auto&) { hub.playingHere = true; hub.muted = true; },
         MacStatusGlyph::healthy, u"Connected. Playing on this Mac"_s, u"Playing on this Mac"_s},
        {"mutedOnlyWhileReachable",
         [](auto& hub, auto&, auto&) { hub.muted = true; hub.speaking = SpeakingAttribution::known(u"a"_s, u"t"_s); },
         MacStatusGlyph::healthy, u"Connected. Mirel is muted"_s, u"Mirel is muted"_s},
        {"mutedIgnoredWhileUnreachable", [](auto& hub, auto&, auto&) { hub.reachable = false; hub.muted = true; },
         MacStatusGlyph::problem, u"Hub unreachable. Default voice: Mirel"_s, u"Default voice: Mirel"_s},
        {"knownSpeaker", [](auto& hub, auto&, auto&) { hub.speaking = SpeakingAttribution::known(u"a"_s, u"t"_s); },
         MacStatusGlyph::healthy, u"Connected. Likely speaking \u00b7 Aster"_s, u"Likely speaking \u00b7 Aster"_s},
        {"unknownSpeaker", [](auto& hub, auto&, auto&) { hub.speaking = SpeakingAttribution::unknown(); },
         MacStatusGlyph::healthy, u"Connected. Hub reports playback activity"_s, u"Hub reports playback activity"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh inputs for each case, so that nothing one setUp changes reaches the next.
        MacHubStatusInput hub = connected();
        MacTalkStatusInput talk;
        bool dictating = false;
        c.setUp(hub, talk, dictating);
        const MacStatusSnapshot snapshot = MacStatusSnapshot::make(hub, talk, dictating, Now);
        EXPECT_EQ(snapshot.glyph, c.glyph);
        EXPECT_EQ(snapshot.value, c.value);
        EXPECT_EQ(snapshot.voiceStatus, c.voiceStatus);
    }
}

// The name has 302 characters, 300 times x and a two-character tail; 256 times x remain and the
// tail falls past the cut. The hub is left at its defaults, and the expected text ends with the
// name, with no voice part after it.
TEST(MacStatusSnapshot, recipientNameIsCutToItsFirst256Characters)
{
    MacTalkStatusInput talk;
    talk.phase = MacTalkPhase::recording;
    talk.hasRecorder = true;
    talk.lockedRecipient = recipient(QString(300, u'x') + u"%1"_s);
    const auto snapshot = MacStatusSnapshot::make({}, talk, false, Now);
    EXPECT_EQ(snapshot.value, u"Microphone open, "_s + QString(256, u'x'));
}

// The number is 0 when connected, 1 when unpaired and 2 when unreachable, so losing a paired hub
// ranks above having none.
TEST(MacStatusSnapshot, hubLineCarriesSymbolAndLevel)
{
    MacHubStatusInput hub = connected();
    EXPECT_EQ(hubStatusLine(hub), (MacHubStatusLine{u"Connected"_s, u"checkmark"_s, 0}));
    hub.reachable = false;
    EXPECT_EQ(hubStatusLine(hub), (MacHubStatusLine{u"Hub unreachable"_s, u"minus.circle"_s, 2}));
    hub = {};
    EXPECT_EQ(hubStatusLine(hub), (MacHubStatusLine{u"Unpaired"_s, u"circle"_s, 1}));
}

// Each raw value has to lead back to its own glyph, and each glyph has to leave a mark in both
// tray shades.
TEST(MacStatusGlyph, rawValuesRoundTripAndNameTheImages)
{
    for (const auto glyph : {MacStatusGlyph::healthy, MacStatusGlyph::attention, MacStatusGlyph::problem,
                             MacStatusGlyph::microphone}) {
        SCOPED_TRACE(rawValue(glyph).toStdString());
        EXPECT_EQ(statusGlyphFromRawValue(rawValue(glyph)), glyph);
        for (const bool dark : {false, true}) {
            const QImage image = statusImage(glyph, 18, dark).pixmap(18, 18).toImage();
            // Stops here on a wrong size, since the loops below index 18 by 18 pixels.
            ASSERT_EQ(image.size(), QSize(18, 18));
            // One pixel that is not fully transparent is enough; both loops end as soon as it is
            // found.
            bool inked = false;
            for (int y = 0; y < 18 && !inked; ++y)
                for (int x = 0; x < 18 && !inked; ++x)
                    inked = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(inked) << "our own glyph is drawn";
        }
    }
    // Text that is no raw value gives no glyph instead of falling back to a default one.
    EXPECT_EQ(statusGlyphFromRawValue(u"Healthy"_s), std::nullopt);
    EXPECT_EQ(statusGlyphFromRawValue(u""_s), std::nullopt);
}

// Inked pixels counted by lightness: a glyph for a dark tray is light, for a light tray dark, and
// one for a tray of unknown lightness has both, so that it shows on either.
TEST(MacStatusGlyph, anUnknownTrayGetsADarkGlyphWithALightOutline)
{
    struct Case {
        const char* name;
        std::optional<bool> darkTray;
        bool light, dark;
    };
    const Case cases[] = {{"darkTray", true, true, false}, {"lightTray", false, false, true}, {"unknown", std::nullopt, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = statusImage(MacStatusGlyph::healthy, 18, c.darkTray).pixmap(18, 18).toImage();
        int light = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Leaves out transparent and faint pixels, such as smoothed edges, so that only
                // nearly solid ink is sorted into light or dark.
                if (pixel.alpha() > 200)
                    ++(pixel.lightnessF() > 0.5 ? light : dark);
            }
        }
        // Only the presence of each kind is compared; the count is printed to help explain a
        // failure.
        EXPECT_EQ(light > 0, c.light) << light;
        EXPECT_EQ(dark > 0, c.dark) << dark;
    }
}

TEST(MacStatusGlyph, missingImageGivesABlankImageOfTheAskedSize)
{
    const QImage image = statusImage(MacStatusGlyph::healthy, 24, true).pixmap(24, 24).toImage();
    // The size is checked first, which makes (12, 12) a valid pixel; its alpha of 0 then shows
    // that nothing is drawn at the centre.
    ASSERT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
}

// Muted is tried together with a known speaker, so the first check proves the precedence. The
// muted and default texts name the first voice passed in, the likely speaker text names the
// second.
TEST(VoicePresenceText, mutedWinsThenTheSpeakingAttribution)
{
    const QString voice = u"Mirel"_s;
    const QString speaking = u"Aster"_s;
    EXPECT_EQ(voicePresenceText(true, SpeakingAttribution::known(u"a"_s, u"t"_s), voice, speaking), u"Mirel is muted"_s);
    EXPECT_EQ(voicePresenceText(false, SpeakingAttribution::none(), voice, speaking), u"Default voice: Mirel"_s);
    EXPECT_EQ(voicePresenceText(false, SpeakingAttribution::known(u"a"_s, u"t"_s), voice, speaking),
              u"Likely speaking \u00b7 Aster"_s);
    EXPECT_EQ(voicePresenceText(false, SpeakingAttribution::unknown(), voice, speaking),
              u"Hub reports playback activity"_s);
    // A name containing %2 must come through untouched; filling the text with chained arg() calls
    // would let a later argument replace it.
    EXPECT_EQ(voicePresenceText(false, SpeakingAttribution::none(), u"%2 odd"_s, speaking), u"Default voice: %2 odd"_s);
}
