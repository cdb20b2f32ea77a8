/*
 * Registers the hub's replies in the constructor, before `started` pairs the model, so its first
 * requests already find them. The static builders make the JSON and value objects that tests feed
 * to the model or compare with it. A test that needs another state or catalog replaces the reply
 * or hands a catalog over through `acceptCatalog`.
 */
#pragma once

#include "live/MacHubModelHarness.h"
#include "speaker/MacStripStatus.h"

using namespace Qt::StringLiterals;

// A hub model paired with the local test hub, whose state names four devices ("studio", the
// selected speaker; "mac", this computer's origin; two named box), one recent line of the thread
// mac/t1, and whose session list holds that thread with a route. Its voice catalog names the
// default voice Ada and gives the agent claude the voice Bea.
class HeadingFixture : public MacHubModelFixture {
protected:
    HeadingFixture()
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateWith(u"studio"_s)));
        const QJsonObject routed{{u"origin"_s, u"mac"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Fix the build"_s},
                                 {u"agent"_s, u"claude"_s}, {u"route"_s, u"r1"_s}, {u"online"_s, true}};
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{routed}}}));
        const QJsonArray voices{QJsonObject{{u"id"_s, u"v1"_s}, {u"name"_s, u"Ada"_s}},
                                QJsonObject{{u"id"_s, u"v2"_s}, {u"name"_s, u"Bea"_s}}};
        // claude points at the id v2, which is Bea, while codex carries the word "default" in
        // place of a voice id.
        const QJsonObject byAgent{{u"claude"_s, u"v2"_s}, {u"codex"_s, u"default"_s}};
        hub.on("GET", u"/v1/voices"_s)
            .reply(HubReply::json(QJsonObject{{u"default"_s, u"v1"_s}, {u"by_agent"_s, byAgent}, {u"voices"_s, voices}}));
    }

    // An empty platform leaves the key out altogether, so the model meets a device without the
    // field and not one with an empty string.
    static QJsonObject device(const QString& id, const QString& name, const QString& platform = {})
    {
        QJsonObject made{{u"id"_s, id}, {u"name"_s, name}, {u"online"_s, true}};
        if (!platform.isEmpty())
            made.insert(u"platform"_s, platform);
        return made;
    }

    static QJsonObject stateWith(const QString& speaker, bool withRecentLine = true)
    {
        QJsonObject state = stateJson(speaker);
        state[u"you"_s] = u"mac"_s;
        // The list holds the awkward names on purpose: "Box" and "box" differ only in case, and
        // the device "cl" has the same name as the agent claude.
        state[u"devices"_s] = QJsonArray{device(u"studio"_s, u"Studio"_s, u"windows"_s),
                                         device(u"mac"_s, u"Mac Mini"_s, u"macos"_s),
                                         device(u"dup1"_s, u"Box"_s), device(u"dup2"_s, u"box"_s),
                                         device(u"cl"_s, u"claude"_s)};
        const QJsonObject line{{u"id"_s, u"r1"_s}, {u"text"_s, u"Done"_s}, {u"origin"_s, u"mac"_s},
                               {u"thread_id"_s, u"t1"_s}, {u"device"_s, u"phone"_s}};
        // Without the line, `recent` stays as `stateJson` made it.
        if (withRecentLine)
            state[u"recent"_s] = QJsonArray{line};
        return state;
    }

    // Agent, model and machine stay empty unless given, so a test can tell a missing value from an
    // empty text.
    static SessionCard card(const QString& origin, const QString& thread, const QString& label,
                            std::optional<QString> agent = {}, std::optional<QString> model = {},
                            std::optional<QString> machine = {})
    {
        SessionCard made;
        made.origin = origin;
        made.thread = thread;
        made.label = label;
        made.agent = std::move(agent);
        made.model = std::move(model);
        made.machine = std::move(machine);
        return made;
    }

    // Every line made here has the id "l"; a test that needs two distinct lines must change one.
    static Line line(std::optional<QString> origin, std::optional<QString> thread, const QString& text = u"spoken"_s)
    {
        Line made;
        made.id = u"l"_s;
        made.origin = std::move(origin);
        made.threadID = std::move(thread);
        made.text = text;
        return made;
    }

    // Label, title and detail are three different texts, so a heading that shows the wrong one is
    // noticed.
    static MacStripStatus status(MacStripStatus::Tone tone = MacStripStatus::Tone::speaking)
    {
        MacStripStatus made;
        made.label = u"Now speaking"_s;
        made.title = u"Status title"_s;
        made.detail = u"Status detail"_s;
        made.tone = tone;
        return made;
    }

    // Waits for both the voice catalog and the live stream, which arrive independently, so a test
    // does not start on half a model. A timeout is recorded as a failure and the model is returned
    // all the same.
    MacHubModel& started()
    {
        MacHubModel& paired = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] { return paired.voiceCatalog().has_value() && paired.streamLive(); }));
        return paired;
    }

    // Takes a new ticket and the current pairing at the moment of the call, as an answer to a
    // request made just now would carry them.
    void acceptCatalog(MacHubModel& paired, const QJsonObject& catalog)
    {
        paired.acceptVoiceCatalog(MacVoiceCatalog::decode(catalog), hubPairing(), paired.takeVoiceTicket());
    }
};
