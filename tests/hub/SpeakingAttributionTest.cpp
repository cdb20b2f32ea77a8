#include "hub/SpeakingAttribution.h"

#include "RecordTestSupport.h"
#include "hub/HubState.h"
#include "hub/SessionCard.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);

HubState speakingState()
{
    return decoded<HubState>(R"({"speaker": "mac", "muted": false, "you": "m1",
        "devices": [{"id": "phone", "name": "Phone", "online": true}, {"id": "mac", "name": "Mac", "online": true}],
        "speaking": {"active": true, "until": 1060}})");
}

Line speakingLine()
{
    return decoded<Line>(R"({"id": "l", "device": "mac", "origin": "m1", "agent": "claude", "thread_id": "t1"})");
}

SessionCard card(const char* thread, const char* agent, const char* name)
{
    SessionCard c;
    c.origin = u"m1"_s;
    c.thread = QString::fromUtf8(thread);
    c.agent = QString::fromUtf8(agent);
    c.name = QString::fromUtf8(name);
    c.label = c.thread;
    return c;
}

} // namespace

void PrintTo(const SpeakingAttribution& a, std::ostream* out)
{
    *out << int(a.form) << ' ' << a.agent.toStdString() << ' ' << a.title.toStdString();
}

TEST(SpeakingAttribution, knownWhenExactlyOneCardMatches)
{
    const QList<SessionCard> sessions{card("t1", "Claude", " Fix the build "), card("t2", "claude", "Other")};
    EXPECT_EQ(speakingAttribution(speakingState(), speakingLine(), sessions, now, true),
              SpeakingAttribution::known(u"claude"_s, u"Fix the build"_s));
}

TEST(SpeakingAttribution, noneWhileNotSpeakingUnderALiveLease)
{
    struct Case {
        const char* name;
        void (*change)(HubState&);
    };
    const Case cases[] = {
        {"muted", [](HubState& s) { s.muted = true; }},
        {"speakerOffline", [](HubState& s) { s.devices[1].online = false; }},
        {"speakerUnknown", [](HubState& s) { s.speaker = u"tv"_s; }},
        {"noLease", [](HubState& s) { s.speaking.reset(); }},
        {"inactiveLease", [](HubState& s) { s.speaking->active = false; }},
        {"leaseWithReason", [](HubState& s) { s.speaking->reason = u"preview"_s; }},
        {"expiredLease", [](HubState& s) { s.speaking->until = 1000; }},
        {"infiniteLease", [](HubState& s) { s.speaking->until = std::numeric_limits<double>::infinity(); }},
    };
    const QList<SessionCard> sessions{card("t1", "claude", "Fix")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubState state = speakingState();
        c.change(state);
        EXPECT_EQ(speakingAttribution(state, speakingLine(), sessions, now, true), SpeakingAttribution::none());
    }
}

TEST(SpeakingAttribution, unknownWhenTheLineCannotBeTiedToOneThread)
{
    struct Case {
        const char* name;
        std::optional<Line> line;
        QList<SessionCard> sessions;
        bool unambiguous = true;
    };
    Line otherDevice = speakingLine();
    otherDevice.device = u"phone"_s;
    Line otherOrigin = speakingLine();
    otherOrigin.origin = u"m2"_s;
    Line noThread = speakingLine();
    noThread.threadID.reset();
    Line noAgent = speakingLine();
    noAgent.agent = u"\u200B"_s;
    SessionCard dirtyThread = card("t1", "claude", "Fix");
    dirtyThread.thread = u"t1\u0007"_s;
    Line dirtyLine = speakingLine();
    dirtyLine.threadID = dirtyThread.thread;
    SessionCard untitled = card("t1", "claude", "");
    untitled.label.clear();
    const QList<SessionCard> one{card("t1", "claude", "Fix")};
    const Case cases[] = {
        {"ambiguous", speakingLine(), one, false},
        {"noLine", std::nullopt, one},
        {"lineFromAnotherDevice", otherDevice, one},
        {"lineFromAnotherOrigin", otherOrigin, one},
        {"lineWithoutThread", noThread, one},
        {"agentCleansToNothing", noAgent, one},
        {"twoMatchingCards", speakingLine(), {card("t1", "claude", "Fix"), card("t1", "CLAUDE", "Again")}},
        {"otherAgentsCard", speakingLine(), {card("t1", "codex", "Fix")}},
        {"cardThreadWithControlCharacter", dirtyLine, {dirtyThread}},
        {"emptyTitle", speakingLine(), {untitled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speakingAttribution(speakingState(), c.line, c.sessions, now, c.unambiguous),
                  SpeakingAttribution::unknown());
    }
}
