/*
 * Checks which model brand, device kind and tooltip MacHeadingIcons::make picks from a strip
 * status, the hub's model, a list of machines and a list of session cards. The sources are asked
 * in turn: the meter's metadata, then the spoken line, then what the hub itself knows. The tooltip
 * joins agent or model, device and voice with dots and leaves out parts that are empty or
 * repeated.
 */
#include "speaker/MacHeadingIcons.h"

#include "speaker/HeadingFixture.h"

namespace {

using Brand = MacModelBrand;
using Kind = MacDeviceKind;

MachineInfo machine(const QString& origin, const QString& name, std::optional<QString> platform = {},
                    std::optional<QString> form = {})
{
    MachineInfo made;
    made.origin = origin;
    made.name = name;
    made.platform = std::move(platform);
    made.form = std::move(form);
    return made;
}

class MacHeadingIconsTest : public HeadingFixture {
protected:
    // The first card has a machine label of its own, "Card Machine", which must lose to the hub
    // device's name; the third has no agent, so its model has to stand in. Its origin "far" is
    // missing from the machines below, which leaves the card's label as the device name.
    const QList<SessionCard> cards{
        card(u"mac"_s, u"t1"_s, u"Fix"_s, u"claude"_s, u"opus-4"_s, u"Card Machine"_s),
        card(u"linuxbox"_s, u"t2"_s, u"Serve"_s, u"codex"_s, u"gpt-5"_s),
        card(u"far"_s, u"t3"_s, u"Away"_s, std::nullopt, u"gemini-2.5"_s, u"Far Away"_s)};
    // The blanks around "Tux Box" must be gone in the tooltip.
    const QList<MachineInfo> machines{machine(u"mac"_s, u"Work Mac"_s, u"macos"_s),
                                      machine(u"linuxbox"_s, u" Tux Box "_s, u"linux"_s, u"server"_s)};

    // Metadata is written as title, agent, origin, thread and opening flag, in that order. A line
    // can be given as well, to show which of the two is asked.
    static MacStripStatus metered(MacMeterMetadata metadata, std::optional<Line> spoken = std::nullopt)
    {
        MacStripStatus made = status();
        made.meterMetadata = std::move(metadata);
        made.line = std::move(spoken);
        return made;
    }
    static MacStripStatus spoken(Line said)
    {
        MacStripStatus made = status();
        made.line = std::move(said);
        return made;
    }
    // Agent and device are overwritten even when they are absent, so nothing the fixture's line
    // sets for them can reach a case.
    static Line from(std::optional<QString> origin, std::optional<QString> thread, std::optional<QString> agent,
                     std::optional<QString> device = std::nullopt)
    {
        Line made = line(std::move(origin), std::move(thread));
        made.agent = std::move(agent);
        made.device = std::move(device);
        return made;
    }
};

TEST_F(MacHeadingIconsTest, brandKindAndTooltipFollowTheMeterThenTheLineThenTheSpeaker)
{
    MacHubModel& hubModel = started();
    struct Case {
        const char* name;
        MacStripStatus status;
        std::optional<Brand> brand;
        std::optional<Kind> kind;
        QString tooltip;
    };
    // Names fall back step by step: "nowhere" belongs to no device, machine or card and is shown
    // as it is, with kind other. An agent without a known brand, such as "aider", gives brand
    // other, not an empty one. The voice goes with the agent: Bea for claude, Ada in the other
    // cases.
    const Case cases[] = {
        // The thread's card gives the agent and model; its origin is a hub device and a machine,
        // and the device's name wins.
        {"metersThread", metered({{}, {}, u"mac"_s, u"t1"_s, false}), Brand::claude, Kind::macos,
         u"Claude · Mac Mini · Bea"_s},
        // The meter's agent comes first, but the card's model ("opus") names a brand tested before
        // "codex".
        {"metersAgentBeforeTheCards", metered({{}, u"codex"_s, u"mac"_s, u"t1"_s, false}), Brand::claude, Kind::macos,
         u"Codex · Mac Mini · Ada"_s},
        // The meter has content: the line finds no card, but still names the agent.
        {"lineNotAskedForTheCard", metered({{}, {}, u"nowhere"_s, u"tx"_s, false}, from(u"mac"_s, u"t1"_s, u"codex"_s)),
         Brand::codex, Kind::other, u"Codex · nowhere · Ada"_s},
        // Without content the line decides the card, and the card's origin comes after the line's.
        {"metadataWithoutContent", metered({}, from(u"linuxbox"_s, u"t2"_s, std::nullopt)), Brand::codex, Kind::linux,
         u"Codex · Tux Box · Ada"_s},
        {"cardsMachineAsTheLabel", spoken(from(std::nullopt, u"t3"_s, std::nullopt)), Brand::gemini, Kind::other,
         u"gemini-2.5 · Far Away · Ada"_s},
        {"linesDeviceWhenItHasNoOrigin", spoken(from(std::nullopt, std::nullopt, u"aider"_s, u"dup2"_s)), Brand::other,
         Kind::other, u"aider · box (dup2) · Ada"_s},
        {"theNewestRecentLinesSession", status(), Brand::claude, Kind::macos, u"Claude · Mac Mini · Bea"_s},
        {"partsRepeatedIgnoringCaseShowOnce", spoken(from(std::nullopt, std::nullopt, u"claude"_s, u"cl"_s)),
         Brand::claude, Kind::other, u"Claude · Bea"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cards are passed as a list, so the lookups use exactly the three above.
        const MacHeadingIcons icons = MacHeadingIcons::make(c.status, hubModel, {}, machines, cards);
        EXPECT_EQ(icons.modelBrand, c.brand);
        EXPECT_EQ(icons.deviceKind, c.kind);
        EXPECT_EQ(icons.tooltip, c.tooltip);
    }
}

TEST_F(MacHeadingIconsTest, withoutAThreadTheSelectedSpeakerIsTheDevice)
{
    // The reply is set before started(), so that the model comes up with "studio" as its speaker.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateWith(u"studio"_s, false)));
    MacHubModel& hubModel = started();
    const MacHeadingIcons icons = MacHeadingIcons::make(status(), hubModel, {}, {}, std::nullopt);
    EXPECT_EQ(icons.modelBrand, std::nullopt);
    // No machines are passed, so the kind can't come from that list.
    EXPECT_EQ(icons.deviceKind, Kind::windows);
    EXPECT_EQ(icons.tooltip, u"Studio · Ada"_s);
}

TEST_F(MacHeadingIconsTest, withNothingToNameTheTooltipIsTheStatusDetail)
{
    hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateWith(QString(), false)));
    MacHubModel& hubModel = started();
    // A default voice whose name is blank once trimmed, and no speaker, thread or agent.
    const QJsonArray voices{QJsonObject{{u"id"_s, u"v1"_s}, {u"name"_s, u"\u3000"_s}}};
    acceptCatalog(hubModel, QJsonObject{{u"default"_s, u"v1"_s}, {u"by_agent"_s, QJsonObject()}, {u"voices"_s, voices}});
    // Machines and cards are still passed, but a line without origin, thread and agent must not
    // match one of them by chance.
    const MacHeadingIcons icons = MacHeadingIcons::make(spoken(from(std::nullopt, std::nullopt, std::nullopt)),
                                                        hubModel, {}, machines, cards);
    EXPECT_EQ(icons.modelBrand, std::nullopt);
    EXPECT_EQ(icons.deviceKind, std::nullopt);
    EXPECT_EQ(icons.tooltip, u"Status detail"_s);
}

}  // namespace
