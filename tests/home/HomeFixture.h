#pragma once

#include "SpeakerFixture.h"

#include "attention/MacAttentionModel.h"
#include "home/MacHomePage.h"
#include "speaker/MacCaptionSource.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"

#include <QDir>

#include <memory>

// The home page over a hub model paired with the local test hub, a talk controller whose
// recipients the test sets, the attention and threads models, in a host that provides what the
// panel provides. The wall clock reads 1,700,000,000 s; the hub starts with an empty inbox and no
// approvals; captions come from a root the test names.
class HomeFixture : public SpeakerFixture {
protected:
    static constexpr double Now = 1'700'000'000;

    HomeFixture()
    {
        clock.setWallSeconds(Now);
        hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(QJsonObject{{u"projects"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/approvals"_s)
            .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray()}}));
        MacTalkHooks hooks;
        hooks.eligibleSessions = [this] { return recipients; };
        hooks.hubReachable = [this] { return model && model->reachable(); };
        talk.install(hooks);
        MacEnvironment::write<MacCaptionSourceKey>(
            &host, MacCaptionSource([this] { return std::optional(captionRoot.path()); }, captionRoot.path()));
        host.resize(380, 560);
    }

    ~HomeFixture() override
    {
        delete page;
        threads.reset();
        attention.reset();
    }

    // The page on the paired hub model, shown in the host.
    MacHomePage& showPage()
    {
        MacHubModel& hubModel = model ? *model : paired();
        attention = std::make_unique<MacAttentionModel>(hubModel, clock);
        threads = std::make_unique<MacThreadsModel>(hubModel);
        page = new MacHomePage(&hubModel, &talk, attention.get(), threads.get());
        host.layout()->addWidget(page);
        host.show();
        page->sync();
        return *page;
    }

    // The hub stops answering its state reads.
    void hubGoesDown()
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
        runTask(model->refresh(true));
        ASSERT_FALSE(model->reachable());
    }

    void settlePage()
    {
        QCoreApplication::processEvents();
        page->sync();
    }

    static SessionCard recipient()
    {
        SessionCard card;
        card.origin = u"desk"_s;
        card.thread = u"t1"_s;
        card.label = u"Fix the build"_s;
        card.route = u"r1"_s;
        card.online = true;
        return card;
    }

    QTemporaryDir captionRoot;
    MacPushToTalk talk{defaults, clock, clock};
    QList<SessionCard> recipients{recipient()};
    std::unique_ptr<MacAttentionModel> attention;
    std::unique_ptr<MacThreadsModel> threads;
    MacHomePage* page = nullptr;
};
