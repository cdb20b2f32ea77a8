#pragma once

#include "attention/AttentionFixture.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/PanelStateHarness.h"
#include "support/WaitUntil.h"
#include "threadlist/MacThreadsPage.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"
#include "threads/ThreadHistoryFixture.h"

#include <QApplication>
#include <QHash>
#include <QVBoxLayout>

#include <utility>

#include <memory>

// Hub replies of the threads page: history rows of machine "studio".
namespace pagejson {

// A main thread, or with `agent` an agent-created one, active `at` seconds since 1970.
inline QJsonObject row(const QString& thread, double at, const QString& title = QStringLiteral("Title"),
                       QJsonObject more = {})
{
    QJsonObject made = historyjson::row(thread, at, title);
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        made.insert(key.key(), key.value());
    return made;
}

inline QJsonArray agentRows(int first, int count, double at)
{
    QJsonArray rows;
    for (int index = first; index < first + count; ++index)
        rows.append(row(QStringLiteral("thread:subagent:%1").arg(index), at - index));
    return rows;
}

}  // namespace pagejson

// A threads page over hub, threads and attention models paired with the local test hub, hosted in
// a widget that provides the panel state (a recording harness) as the panel root does. The hub
// knows one machine, "studio", has no live sessions, an empty inbox and no approvals; its history
// is whatever the test serves (an empty page unless told otherwise).
class ThreadsPageFixture : public AttentionFixture {
protected:
    ThreadsPageFixture()
    {
        hub.on("GET", QStringLiteral("/v1/machines"))
            .reply(HubReply::json(historyjson::machines({historyjson::machine(QStringLiteral("studio"), QStringLiteral("Studio"))})));
        hub.on("GET", QStringLiteral("/v1/threads")).answer([this](const HubRequest& request) {
            if (threadsFailure)
                return *threadsFailure;
            const QString origin = request.queryItem(u"origin").value_or(QString());
            const auto [rows, next] = pages.value(origin + QChar(0x1F) + request.queryItem(u"cursor").value_or(QString()));
            HubReply reply = HubReply::json(historyjson::page(origin, rows, next,
                                                              request.queryItem(u"archived").value_or(QString())));
            if (std::exchange(holdNextThreads, false))
                reply.held();
            return reply;
        });
        MacEnvironment::write<MacPanelStateKey>(&host, &panel.state);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        host.resize(420, 640);
    }

    ~ThreadsPageFixture() override
    {
        // The page goes before the models it observes.
        delete pageView;
    }

    // The history page of `origin` at `cursor` (none: the first page) in whatever archive state is
    // asked for, continued at `next` when given. Pages not served are empty.
    void serveThreads(const QJsonArray& rows, const QString& next = {}, const QString& cursor = {},
                      const QString& origin = QStringLiteral("studio"))
    {
        pages.insert(origin + QChar(0x1F) + cursor, {rows, next});
    }
    // Every history read fails with this reply until the test clears it.
    std::optional<HubReply> threadsFailure;
    // The next history read waits for TestHub::releaseHeld.
    bool holdNextThreads = false;
    QHash<QString, std::pair<QJsonArray, QString>> pages;

    qsizetype threadReads() const { return hub.requests("GET", QStringLiteral("/v1/threads")).size(); }
    qsizetype machineReads() const { return hub.requests("GET", QStringLiteral("/v1/machines")).size(); }

    // Pairs the models; the hub's live sessions are none.
    void startModels()
    {
        startAttention();
        threads = std::make_unique<MacThreadsModel>(*model);
        hub.on("GET", QStringLiteral("/v1/sessions")).reply(HubReply::json(QJsonObject{{QStringLiteral("sessions"), QJsonArray()}}));
        runTask(model->refreshSessions());
    }

    // Shows a page and waits until it has loaded the history and the inbox.
    MacThreadsPage* showPage()
    {
        if (!threads)
            startModels();
        pageView = new MacThreadsPage(model.get(), threads.get(), attention.get());
        host.layout()->addWidget(pageView);
        host.show();
        EXPECT_TRUE(waitUntil([&] { return threads->history().loaded() && attention->loaded(); }));
        settle();
        return pageView;
    }

    // Lets the history's loads, the page's tasks and its refresh end.
    void settle()
    {
        EXPECT_TRUE(waitUntil([&] {
            const MacThreadHistoryModel& history = threads->history();
            return !history.loading() && !history.loadingMore() && !attention->reading();
        }));
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    PanelStateHarness panel;
    QWidget host;
    std::unique_ptr<MacThreadsModel> threads;
    MacThreadsPage* pageView = nullptr;
};
