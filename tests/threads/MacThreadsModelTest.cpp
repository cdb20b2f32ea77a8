#include "threads/MacThreadsModel.h"

#include "hub/HubError.h"
#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "threads/MacThreadModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

SessionCard card(const QString& thread)
{
    SessionCard card;
    card.origin = u"mac"_s;
    card.thread = thread;
    card.label = thread;
    return card;
}

// An unpaired hub model, never started: it has no client.
class MacThreadsModelTest : public ::testing::Test {
protected:
    MacThreadsModelTest() : defaults(folder.filePath(u"defaults.ini"_s))
    {
        MacHubModel::Services services;
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        hub = std::make_unique<MacHubModel>(std::move(services));
        threads = std::make_unique<MacThreadsModel>(*hub);
    }

    QStringList stackThreads() const
    {
        QStringList names;
        for (const SessionCard& entry : threads->subthreadStack())
            names.append(entry.thread);
        return names;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    std::unique_ptr<MacHubModel> hub;
    std::unique_ptr<MacThreadsModel> threads;
};

TEST_F(MacThreadsModelTest, subthreadsStackUpAndPopBackOneAtATime)
{
    EXPECT_FALSE(threads->popSubthread());
    EXPECT_EQ(threads->selectedModel(), nullptr);

    threads->select(card(u"a"_s));
    threads->openSubthread(card(u"b"_s));
    threads->openSubthread(card(u"b"_s));  // the open thread again: nothing to go back to
    threads->openSubthread(card(u"c"_s));
    EXPECT_EQ(stackThreads(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(threads->selected()->thread, u"c"_s);
    EXPECT_EQ(threads->selectedModel(), &threads->modelFor(card(u"c"_s)));

    EXPECT_TRUE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"b"_s);
    EXPECT_TRUE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"a"_s);
    EXPECT_FALSE(threads->popSubthread());
    EXPECT_EQ(threads->selected()->thread, u"a"_s);

    threads->openSubthread(card(u"d"_s));
    threads->select(card(u"e"_s));
    EXPECT_TRUE(threads->subthreadStack().isEmpty());
}

TEST_F(MacThreadsModelTest, modelsAreMadeOncePerThreadKey)
{
    QSignalSpy models(threads.get(), &MacThreadsModel::modelsChanged);
    MacThreadModel& first = threads->modelFor(card(u"a"_s));
    SessionCard sameThread = card(u"a"_s);
    sameThread.label = u"Renamed"_s;
    EXPECT_EQ(&threads->modelFor(sameThread), &first);
    SessionCard otherOrigin = card(u"a"_s);
    otherOrigin.origin = u"pc"_s;
    EXPECT_NE(&threads->modelFor(otherOrigin), &first);
    EXPECT_EQ(models.count(), 2);
    EXPECT_EQ(threads->models().size(), 2);
    EXPECT_FALSE(threads->hasVoiceActivity());
}

TEST_F(MacThreadsModelTest, threadActionsWithoutAClientThrowUnauthorized)
{
    MacThreadModel& model = threads->modelFor(card(u"a"_s));
    const auto expectUnauthorized = [](QCoro::Task<> task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const HubError& error) {
            EXPECT_EQ(error.kind(), HubError::Kind::unauthorized);
        }
    };
    expectUnauthorized(model.setPinned(true, false));
    expectUnauthorized(model.settle(true));
    expectUnauthorized(model.snooze(QDateTime::currentDateTimeUtc(), false));
    expectUnauthorized(model.performAction(u"interrupt"_s, std::nullopt, false));
    expectUnauthorized(model.restart(std::nullopt, false));
}

TEST(MacThreadModelTest, composerQuestionsFollowTheRouteAndTheDraft)
{
    SessionCard routed = card(u"a"_s);
    routed.route = u"r"_s;
    struct Case {
        const char* name;
        SessionCard card;
        QString draft;
        bool canSend;
        std::optional<QString> restartPrompt;
    };
    const Case cases[] = {
        {"routedWithText", routed, u"  hello \u200B "_s, true, u"hello "_s},
        {"routedBlank", routed, u" \n\t"_s, false, std::nullopt},
        {"noRoute", card(u"b"_s), u"hello"_s, false, u"hello"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacThreadModel model(c.card, nullptr);
        model.setDraft(c.draft);
        EXPECT_EQ(model.canReply(), c.card.route.has_value());
        EXPECT_EQ(model.canSend(), c.canSend);
        EXPECT_EQ(model.restartPrompt(), c.restartPrompt);
    }
}

}  // namespace
