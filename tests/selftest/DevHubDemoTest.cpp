// The demo hub's outputs, voices and speech, read and changed through the application's own hub
// calls: what they send, the demo answers as a hub does, and what it answers, they accept.
#include "support/devhub/DevHubDemo.h"

#include "hub/HubControlCalls.h"
#include "hub/HubReads.h"
#include "hub/HubRecordReads.h"
#include "hub/HubVoiceReads.h"
#include "hub/MacControlRefusal.h"
#include "support/TaskRunner.h"
#include "support/ThreadsPeer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A demo hub of its own for each test, reached over its URL with the application's own calls. A
// speaker, mute or language set in one test is therefore gone in the next.
class DevHubDemoTest : public ::testing::Test {
protected:
    // The token has to match the one in the demo's check below, which expects it as a bearer
    // header.
    HubClient client() const { return HubClient(Pairing(hub.baseUrl().toString(), u"demo-token"_s)); }
    // Fetches from the hub on each call, so a test can tell what the hub kept from what a control
    // call merely answered.
    HubState state() const { return runTask(HubReads::fetchState(client(), u"/v1/state"_s)); }

    // Declared before the demo, which is built on it and so has to be destroyed first.
    TestHub hub;
    DevHubDemo demo{hub, [](const HubRequest& request) { return request.header("authorization") == "Bearer demo-token"; },
                    DevHubDemo::Options()};
};

TEST_F(DevHubDemoTest, servesItsOutputsAsAHubState)
{
    const HubState read = state();
    EXPECT_EQ(read.you, DevHubDemo::ThisComputer);
    EXPECT_EQ(read.speaker, DevHubDemo::ThisComputer);
    const QStringList names = Device::displayNames(read.devices);
    // Two devices share the name Den, so each gets a suffix to tell them apart; names that occur
    // once stay bare.
    EXPECT_EQ(names, (QStringList{u"This Computer"_s, u"Pixel"_s, u"Travel Laptop"_s, u"Den (den-tablet)"_s,
                                  u"Den (den-speaker)"_s}));
    EXPECT_EQ(read.devices[0].platform, u"linux"_s);
    EXPECT_EQ(read.devices[1].kind(), u"phone"_s);
    EXPECT_EQ(read.devices[2].online, false);
    EXPECT_TRUE(read.devices[2].lastSeen);
}

TEST_F(DevHubDemoTest, switchesSpeakerAfterASecondAndMutesAtOnce)
{
    QElapsedTimer took;
    took.start();
    const HubState switched = runTask(HubControlCalls::setSpeaker(client(), u"phone"_s));
    // The demo takes about a second to switch, and 900 ms leaves room for timer error.
    EXPECT_GE(took.elapsed(), 900);
    EXPECT_EQ(switched.speaker, u"phone"_s);
    EXPECT_EQ(state().speaker, u"phone"_s);
    // One request in all: the slow answer must not make the client send it again.
    EXPECT_EQ(hub.requests("POST", u"/v1/speaker"_s).size(), 1);
    EXPECT_TRUE(runTask(HubControlCalls::setMuted(client(), true)).muted);
    EXPECT_TRUE(state().muted);
}

TEST_F(DevHubDemoTest, aSpokenLineHoldsTheLeaseUntilItEndsOrIsSkipped)
{
    ASSERT_TRUE(demo.speech().speak());
    EXPECT_FALSE(demo.speech().speak()) << "one line at a time";
    HubState speaking = state();
    // These fields are optional, so they are checked before the lines below look inside.
    ASSERT_TRUE(speaking.speaking && speaking.recent && !speaking.recent->isEmpty());
    EXPECT_TRUE(speaking.speaking->active);
    EXPECT_TRUE(speaking.recent->first().text.contains(u"pytest"_s));
    EXPECT_EQ(speaking.recent->first().device, DevHubDemo::ThisComputer);
    runTask(HubControlCalls::skip(client()));
    EXPECT_FALSE(demo.speech().isSpeaking());
    // After a skip the state still carries the speaking entry, now with active false.
    EXPECT_FALSE(state().speaking->active);

    runTask(HubControlCalls::setMuted(client(), true));
    // A muted hub still accepts the line, so speak() returns true although nothing is spoken.
    ASSERT_TRUE(demo.speech().speak());
    EXPECT_FALSE(demo.speech().isSpeaking()) << "a muted hub shows the line and speaks none";
    // The skipped line and the muted one; the call refused at the start left no entry.
    EXPECT_EQ(state().recent->size(), 2);
}

// The machine list names every machine the demo's threads live on, so the threads page asks for
// all of them (and offers the machine menu), and some machine can start a thread.
TEST_F(DevHubDemoTest, listsTheMachinesItsThreadsLiveOnAndOneCanStartAThread)
{
    const QList<MachineInfo> machines = runTask(HubRecordReads::machines(client()));
    QStringList origins;
    for (const MachineInfo& machine : machines)
        origins.append(machine.origin);
    EXPECT_GE(machines.size(), 2) << origins.join(u", "_s).toStdString();
    // A card whose origin is missing from the list would belong to a machine the threads page
    // never asks.
    for (const QJsonValue& card : ThreadsPeer::sessionCards()) {
        const QString origin = card[u"origin"_s].toString();
        EXPECT_TRUE(origins.contains(origin)) << origin.toStdString() << " is not in the machine list";
    }
    // A machine that says nothing about start counts as able to.
    EXPECT_TRUE(std::ranges::any_of(machines, [](const MachineInfo& machine) {
        return machine.online && machine.z5 && machine.start.value_or(true);
    })) << "no machine can start a thread";
    QStringList names;
    for (const MachineInfo& machine : machines)
        names.append(machine.name);
    // removeDuplicates returns how many names it dropped, so 0 means that they all differ.
    EXPECT_EQ(names.removeDuplicates(), 0) << "two machines of one name: " << names.join(u", "_s).toStdString();
}

TEST_F(DevHubDemoTest, servesVoicesMachinesAndABusyLanguageWrite)
{
    const MacVoiceCatalog catalog = runTask(HubControlCalls::setVoice(client(), u"nova"_s, std::nullopt));
    EXPECT_EQ(catalog.defaultVoice, u"nova"_s);
    QStringList statuses;
    for (const MacVoiceCatalog::Voice& voice : catalog.voices)
        statuses.append(voice.id + u':' + voice.status);
    // Compared as a list, so the order of the voices counts as well as their statuses.
    EXPECT_EQ(statuses, (QStringList{u"amber:installed"_s, u"nova:installed"_s, u"quill:downloadable"_s,
                                     u"wren:unavailable"_s}));
    EXPECT_EQ(catalog.agentVoiceID(u"codex"_s), u"nova"_s);
    // The demo speaks and encodes its preview on the first request, on this thread.
    const QByteArray preview =
        runTask(HubVoiceReads::voicePreview(client(), catalog.voices.first()));
    // An MPEG-4 file opens with a four-byte box size, followed by the box type at bytes 4 to 7.
    EXPECT_EQ(preview.mid(4, 4), "ftyp") << "an MPEG-4 file";

    const Catalog machine = runTask(HubRecordReads::catalog(client(), DevHubDemo::ThisComputer));
    EXPECT_EQ(machine.wakeNameEnabled, true);
    const QList<MachineInfo> machines = runTask(HubRecordReads::machines(client()));
    ASSERT_FALSE(machines.isEmpty());
    EXPECT_EQ(machines.first().origin, DevHubDemo::ThisComputer);
    ASSERT_TRUE(machines.first().summary);
    EXPECT_FALSE(machines.first().summary->localModels.isEmpty());

    // Arms one refusal: the next language write fails with 409, and the same call after it goes
    // through.
    demo.voices().makeNextLanguageWriteBusy();
    try {
        runTask(HubControlCalls::setLanguage(client(), u"fr"_s));
        // Reached only if no error was thrown. An exception of another type would leave the try
        // block and fail the test too.
        ADD_FAILURE() << "a busy hub took the language";
    } catch (const MacVoiceRequestError& refusal) {
        EXPECT_EQ(refusal.status, 409);
        EXPECT_EQ(refusal.code, u"settings_busy"_s);
    }
    EXPECT_EQ(runTask(HubControlCalls::setLanguage(client(), u"fr"_s)), u"fr"_s);
    // Read back from the hub, to show that the second write was kept and not just echoed.
    EXPECT_EQ(state().language, u"fr"_s);
}

}  // namespace
