/*
 * Pins how the hub's state snapshot, and the line, device and voiceprint records around it, are
 * read from JSON and written back. A test hands JSON to a decoder and compares the record it
 * yields, or asks for the path of the field that made decoding fail. Faults in required and strict
 * optional fields fail the whole record, while a set of tried fields falls back to absent. The
 * later device tests cover derived names and kinds; a display name depends on the other devices in
 * the list as well as on the device itself.
 */
#include "hub/HubState.h"

#include "RecordTestSupport.h"
#include "hub/HubDeadline.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Also the baseline for fallbacks: a field that was dropped has to leave a snapshot equal to this
// one decoded.
constexpr auto minimalState = R"({"speaker": "mac", "muted": false, "devices": []})";

// A snapshot with the minimal keys plus the given extra members (JSON text after a comma).
QByteArray stateWith(const char* extra)
{
    // The literal ends in a comma, so extra needs at least one member; empty text would leave a
    // trailing comma, which is not JSON. The spelling `"devices": []` matters too, because one
    // failure row replaces exactly that text.
    return QByteArray(R"({"speaker": "mac", "muted": false, "devices": [], )") + extra + '}';
}

Device device(QString id, QString name)
{
    Device d;
    d.id = std::move(id);
    d.name = std::move(name);
    return d;
}

// Leaves muted and the optional fields at their defaults, so comparing with a decoded minimal
// snapshot also checks that those defaults mean unmuted and absent.
HubState state(QString speaker, QList<Device> devices = {})
{
    HubState s;
    s.speaker = std::move(speaker);
    s.devices = std::move(devices);
    return s;
}

} // namespace

TEST(HubState, minimalSnapshotLeavesEverythingElseAbsent)
{
    const auto state = decoded<HubState>(minimalState);
    // The local variable hides the builder of the same name, hence the leading colons.
    EXPECT_EQ(state, ::state(u"mac"_s));
    EXPECT_FALSE(state.recent || state.you || state.reply_window || state.speaking || state.installed_languages);
}

TEST(HubState, requiredAndOptionalFailuresFailTheSnapshot)
{
    // A path names the record type and field, puts a list position in brackets and uses " > " to
    // step into a nested record: a first device without a name gives "HubState.devices[0] >
    // Device.name". Optional fields such as part, reply_window and you are strict here: they may
    // be absent, but a wrong value in one fails the snapshot.
    expectFailurePaths<HubState>({
        {"speakerMissing", R"({"muted": false, "devices": []})", u"HubState.speaker"_s},
        {"mutedAsNumber", R"({"speaker": "m", "muted": 0, "devices": []})", u"HubState.muted"_s},
        {"devicesNull", R"({"speaker": "m", "muted": true, "devices": null})", u"HubState.devices"_s},
        {"deviceWithoutName", stateWith(R"("x": 1)").replace(R"("devices": [])", R"("devices": [{"id": "d"}])"),
         u"HubState.devices[0] > Device.name"_s},
        {"lineWithoutId", stateWith(R"("recent": [{"text": "hi"}])"), u"HubState.recent[0] > Line.id"_s},
        {"linePartFraction", stateWith(R"("recent": [{"id": "l", "part": 2.5}])"), u"HubState.recent[0] > Line.part"_s},
        {"halfReplyWindow", stateWith(R"("reply_window": {"enabled": true})"),
         u"HubState.reply_window > ReplyWindowSettings.window_s"_s},
        {"youAsNumber", stateWith(R"("you": 3)"), u"HubState.you"_s},
        {"notAnObject", "[]", u"HubState"_s},
    });
}

TEST(HubState, triedFieldsFallBackToAbsent)
{
    struct Case {
        const char* name;
        const char* extra;
    };
    // A tried field is dropped whole: ["en", 3] loses the good "en" along with the number, and a
    // lease without its until is no lease at all. A key the decoder doesn't know is ignored in the
    // same way.
    const Case cases[] = {
        {"autoSendAsNumber", R"("auto_send_voice": 1)"},
        {"leaseWithoutUntil", R"("speaking": {"active": true})"},
        {"leaseAsText", R"("speaking": "yes")"},
        {"languagesWithNumber", R"("installed_languages": ["en", 3])"},
        {"cooldownAsText", R"("voice_cooldown_seconds": "3")"},
        {"flagsNull", R"("phone_wake_tickets": null, "delivery_receipts": "y", "desktop_voice_settings": 0)"},
        {"detectionAsText", R"("stt_language_detection": "on")"},
        {"unknownKeys", R"("future_feature": {"a": [1, 2]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole snapshot, and not just the one field, also shows that the bad value
        // left its neighbours alone.
        EXPECT_EQ(HubState::decode(json(stateWith(c.extra).constData())), decoded<HubState>(minimalState));
    }
}

TEST(HubState, presentFieldsDecode)
{
    const auto state = HubState::decode(json(stateWith(R"(
        "reply_window": null, "voice_cooldown_seconds": 2, "installed_languages": ["en", "de"],
        "speaking": {"active": true, "until": 5, "reason": "test"}, "auto_send_voice": true)")
                                                           .constData()));
    // For an optional field null means absent, whereas null for the required devices fails the
    // snapshot.
    EXPECT_EQ(state.reply_window, std::nullopt);
    // The JSON holds a whole number, which a field of fractional seconds has to accept.
    EXPECT_EQ(state.voice_cooldown_seconds, 2.0);
    EXPECT_EQ(state.installed_languages, (QStringList{u"en"_s, u"de"_s}));
    EXPECT_EQ(state.speaking, (MacSpeakingLease{true, 5, u"test"_s}));
    EXPECT_EQ(state.auto_send_voice, true);
}

TEST(HubState, encodesAndDecodesBackToTheSameSnapshot)
{
    const auto state = HubState::decode(json(R"({
        "speaker": "d1", "muted": true, "you": "mac-1", "language": "en",
        "devices": [{"id": "d1", "name": "Studio", "platform": "macOS", "online": true,
                     "last_seen": "yesterday", "form": "desktop", "transport": "app"}],
        "recent": [{"id": "l1", "at": "2026-01-01T00:00:00Z", "device": "d1", "project": "p",
                    "agent": "claude", "text": "hello", "audio": "a.m4a", "group": "g", "part": 2,
                    "thread_id": "t", "origin": "mac-1", "final": true, "playback_ack": false,
                    "language": "en", "policy": true}],
        "reply_window": {"enabled": true, "window_s": 12.5}, "phone_wake_tickets": true,
        "delivery_receipts": false, "desktop_voice_settings": true, "installed_languages": ["en"],
        "stt_language_detection": false, "speaking": {"active": true, "until": 1.5},
        "auto_send_voice": false, "voice_cooldown_seconds": 2.5})"));
    // A member that encode forgot or wrote under another key would come back absent and break the
    // equality, so a new field needs a value in the JSON above to be covered.
    EXPECT_EQ(roundTrip(state), state);
    const QJsonObject device = state.devices.first().encode();
    EXPECT_FALSE(device.contains("isYou"_L1));
    // The device was sent with seven members, so seven back means that nothing was lost and
    // nothing such as isYou was added.
    EXPECT_EQ(device.size(), 7);
    EXPECT_TRUE(state.encode().contains("recent"_L1));
    // An absent list is left out when encoding; it is not written as an empty one.
    EXPECT_FALSE(decoded<HubState>(minimalState).encode().contains("recent"_L1));
}

TEST(HubState, deviceOrderMatters)
{
    const HubState a = state(u"x"_s, {device(u"1"_s, u"A"_s), device(u"2"_s, u"B"_s)});
    HubState b = a;
    std::swap(b.devices[0], b.devices[1]);
    // Both snapshots hold the same two devices, so only their order can make them differ.
    EXPECT_NE(a, b);
}

TEST(Line, textIsCleanedAndIdentifiersKeptAsSent)
{
    const auto line = decoded<Line>(R"({"id": "l", "at": "x", "text": "a\u200Db\u0007c\td",
        "project": "p\u202Eq", "agent": "a\u00ADb", "device": "d\u200B", "audio": "au\u0007",
        "group": "g\t", "thread_id": "t\u200D", "language": "e\u200Bn", "origin": "o\u0007"})");
    EXPECT_EQ(line.text, u"abc d"_s);
    EXPECT_EQ(line.project, u"pq"_s);
    EXPECT_EQ(line.agent, u"ab"_s);
    // From here on the values serve to match or address something, so they have to come back
    // exactly as sent, invisible characters included; a cleaned identifier would no longer equal
    // the hub's.
    EXPECT_EQ(line.device, u"d\u200B"_s);
    EXPECT_EQ(line.audio, u"au\u0007"_s);
    EXPECT_EQ(line.group, u"g\t"_s);
    EXPECT_EQ(line.threadID, u"t\u200D"_s);
    EXPECT_EQ(line.language, u"e\u200Bn"_s);
    EXPECT_EQ(line.origin, u"o\u0007"_s);
}

TEST(Line, missingTimeIsTheTimeOfDecodingAndMissingTextIsEmpty)
{
    // One millisecond of slack on either side keeps clock rounding from pushing the decoding time
    // out of the window.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const auto line = decoded<Line>(R"({"id": "l"})");
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    const std::optional<QDateTime> at = parseHubDate(line.at);
    // Has to stop the test here, since the next check reads the optional's value.
    ASSERT_TRUE(at);
    EXPECT_TRUE(*at >= before && *at <= after) << qPrintable(line.at);
    // 10 characters of date, the T, 12 of time with milliseconds and the Z make 24.
    EXPECT_EQ(line.at.size(), 24);  // 2026-01-02T03:04:05.678Z
    // QString treats null and empty as equal, so this doesn't tell which of the two the decoder
    // gives.
    EXPECT_EQ(line.text, QString());
}

// Whole numbers of the hub are 64-bit: past 2^31 they neither fail the record nor wrap.
TEST(Line, partIsASixtyFourBitNumber)
{
    // 2147483648 is 2^31, one more than a signed 32-bit number can hold.
    EXPECT_EQ(decoded<Line>(R"({"id": "l", "part": 2147483648})").part, Q_INT64_C(2147483648));
    // This is 2^53 + 1, which a double can't represent and would round to 9007199254740992, so the
    // number must not pass through a double on its way.
    EXPECT_EQ(decoded<Line>(R"({"id": "l", "part": 9007199254740993})").part, Q_INT64_C(9007199254740993));
    EXPECT_EQ(decoded<Line>(R"({"id": "l", "part": 2147483648})").encode().value(u"part"_s).toInteger(),
              Q_INT64_C(2147483648));
}

TEST(Line, originIsTriedAndOtherOptionalsAreStrict)
{
    // A mistyped origin costs only the origin, while the same kind of fault in part, final, text
    // or at fails the line.
    EXPECT_EQ(decoded<Line>(R"({"id": "l", "origin": 7})").origin, std::nullopt);
    for (const char* body : {R"({"id": "l", "part": 2.5})", R"({"id": "l", "final": "yes"})",
                             R"({"id": "l", "text": 4})", R"({"id": "l", "at": 1700000000})"}) {
        SCOPED_TRACE(body);
        // decodeFailure gives "ok" when the record decodes, so anything else means that it was
        // refused.
        EXPECT_NE(decodeFailure<Line>(body), u"ok"_s);
    }
}

TEST(Device, namesAreCleanedAndCutAndLastSeenKept)
{
    const QString longName = QString(300, u'n');
    const QByteArray body = R"({"id": "d\u200B", "name": ")" + longName.toUtf8()
        + R"(", "form": "Pho\u200Bne", "last_seen": " 3 days\u0007 ", "transport": "a\tb"})";
    const auto d = Device::decode(json(body.constData()));
    // 300 characters go in and the first 256 are kept; the overlong name doesn't fail the device.
    EXPECT_EQ(d.name, QString(256, u'n'));
    EXPECT_EQ(d.id, u"d\u200B"_s);
    EXPECT_EQ(d.form, u"Phone"_s);
    // Unlike the name, form and transport, last_seen is neither trimmed nor cleaned.
    EXPECT_EQ(d.lastSeen, u" 3 days\u0007 "_s);
    EXPECT_EQ(d.transport, u"a b"_s);
    EXPECT_FALSE(d.isYou);
}

TEST(Device, kindFollowsFormThenPlatformAndItsBadgeNamesFourKinds)
{
    struct Case {
        const char* name;
        std::optional<QString> platform;
        std::optional<QString> form;
        QString kind;
        DeviceKindBadge badge;
    };
    const DeviceKindBadge laptop{u"Laptop"_s, u"laptopcomputer"_s};
    const DeviceKindBadge phone{u"Phone"_s, u"iphone"_s};
    // A form that isn't empty decides the kind, lower-cased but not trimmed; otherwise the
    // platform does, and with neither the kind is laptop. The kind keeps a form it doesn't know,
    // and only the badge falls back: "watch" stays "watch" but shows the laptop badge, and " desk"
    // with its leading space does the same.
    const Case cases[] = {
        {"formLowerCased", std::nullopt, u"Phone"_s, u"phone"_s, phone},
        {"formNotTrimmed", std::nullopt, u" Desk"_s, u" desk"_s, laptop},
        {"emptyFormUsesPlatform", u"iOS"_s, u""_s, u"phone"_s, phone},
        {"ipad", u"iPadOS"_s, std::nullopt, u"tablet"_s, {u"Tablet"_s, u"ipad"_s}},
        {"mac", u"macOS"_s, std::nullopt, u"laptop"_s, laptop},
        {"nothing", std::nullopt, std::nullopt, u"laptop"_s, laptop},
        {"desktop", std::nullopt, u"Desktop"_s, u"desktop"_s, {u"Desktop"_s, u"desktopcomputer"_s}},
        {"server", std::nullopt, u"SERVER"_s, u"server"_s, {u"Server"_s, u"server.rack"_s}},
        {"anyOtherFormIsALaptop", std::nullopt, u"watch"_s, u"watch"_s, laptop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d = device(u"id"_s, u"n"_s);
        d.platform = c.platform;
        d.form = c.form;
        EXPECT_EQ(d.kind(), c.kind);
        EXPECT_EQ(d.kindBadge(), c.badge);
    }
}

TEST(HubState, deviceDisplayNamesAreCleanedAndMadeDistinct)
{
    // The first two names differ only in case, so each gets its id in brackets. The third is empty
    // once cleaned and gives way to its id.
    const HubState state = ::state(u"a1"_s, {device(u"a1"_s, u"studio"_s), device(u"b2"_s, u"Studio"_s), device(u"c3"_s, u"\u0007\u200B"_s),
                                             device(u"d4"_s, u"Office"_s)});
    EXPECT_EQ(state.deviceDisplayName(u"a1"_s), u"studio (a1)"_s);
    EXPECT_EQ(state.deviceDisplayName(u"b2"_s), u"Studio (b2)"_s);
    EXPECT_EQ(state.deviceDisplayName(u"c3"_s), u"c3"_s);
    EXPECT_EQ(state.deviceDisplayName(u"d4"_s), u"Office"_s);
    // No device has this id, so the cleaned id itself serves as the name.
    EXPECT_EQ(state.deviceDisplayName(u"zz\u0007"_s), u"zz"_s);
}

TEST(Device, namingEveryDeviceInOnePassGivesEachOnesOwnName)
{
    // Pairs that test when two names count as the same. The third device's cleaned name is empty,
    // so it takes its id "c3" and then collides with the fourth, named "c3". Straße and STRASSE
    // stay distinct, while the title-case and lower-case forms of the letter ǆ collide. The last
    // two share an id as well as a name.
    const QList<Device> devices{device(u"a1"_s, u"studio"_s), device(u"b2"_s, u"Studio"_s),
                                device(u"c3"_s, u"\u0007"_s), device(u"c3\u200B"_s, u"c3"_s),
                                device(u"d4"_s, u"Straße"_s), device(u"e5"_s, u"STRASSE"_s),
                                device(u"f6"_s, u"\u01C5ungla"_s), device(u"g7"_s, u"\u01C6ungla"_s),
                                device(u"h8"_s, u"Office"_s), device(u"h8"_s, u"office"_s)};
    QStringList rowByRow;
    for (const Device& one : devices)
        rowByRow.append(one.displayName(devices));
    // displayNames has to agree with displayName row by row and in the same order, so a change to
    // the rule in one needs the same change in the other.
    EXPECT_EQ(Device::displayNames(devices), rowByRow);
    EXPECT_EQ(rowByRow[0], u"studio (a1)"_s);
    // The id replaces the empty name before names are compared, so it can collide and then appears
    // twice.
    EXPECT_EQ(rowByRow[2], u"c3 (c3)"_s);
    EXPECT_EQ(rowByRow[4], u"Straße"_s);
    EXPECT_EQ(rowByRow[7], u"\u01C6ungla (g7)"_s);
    EXPECT_TRUE(Device::displayNames({}).isEmpty());
}

TEST(VoiceprintStatus, enrolledIsRequired)
{
    EXPECT_TRUE(decoded<VoiceprintStatus>(R"({"enrolled": true, "extra": 1})").enrolled);
    EXPECT_EQ(decodeFailure<VoiceprintStatus>(R"({"enrolled": "yes"})"), u"VoiceprintStatus.enrolled"_s);
}
