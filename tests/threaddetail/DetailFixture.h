#pragma once

#include "threads/ThreadDictationFixture.h"

#include "design/MacEnvironment.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "support/ThreadJson.h"
#include "threaddetail/MacThreadDetailView.h"
#include "threaddetail/MacThreadHistoryList.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// An open thread of a hub model paired with the local test hub, on the manual clock, shown by its
// detail view in a window that provides the panel's state; the panel is visible on the thread page.
class DetailFixture : public ThreadDictationFixture {
protected:
    DetailFixture()
    {
        host.resize(420, 600);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        panel.setVisible(true);
        serve(detailjson::messages(0));
    }

    ~DetailFixture() override
    {
        delete view;  // before the thread model it observes
    }

    void serve(const QJsonArray& messages, const QString& status = QStringLiteral("idle"))
    {
        hub.on("GET", QStringLiteral("/v1/thread")).reply(HubReply::json(detailjson::reply(messages, status)));
    }

    // The thread opened and its view shown; the first read has ended.
    MacThreadDetailView& showThread(const SessionCard& card = threadCard(), MacThreadsModel* threads = nullptr)
    {
        openThread(card);
        return showOpened(threads);
    }

    // Shows the view of the thread opened (made now unless made before).
    MacThreadDetailView& showOpened(MacThreadsModel* threads = nullptr)
    {
        if (!view) {
            view = new MacThreadDetailView(thread.get(), {}, threads, nullptr, clock, clock);
            host.layout()->addWidget(view);
        }
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        settle();
        return *view;
    }

    // Lets the reads and layouts of now run out, without moving the clock.
    void settle()
    {
        advance(0);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([this] { return !thread->reading(); }));
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The reads made by the end of `seconds` more on the clock, once they have ended.
    qsizetype readsAfter(double seconds)
    {
        advance(seconds);
        settle();
        return reads();
    }

    qsizetype reads() const { return hub.requests("GET", QStringLiteral("/v1/thread")).size(); }

    MacThreadHistoryList& history() const { return *view->history(); }
    QScrollBar& bar() const { return *history().scrollArea()->verticalScrollBar(); }
    void scrollToTop()
    {
        bar().setValue(0);
        QCoreApplication::processEvents();
    }

    QWidget host;
    MacPanelState panel{MacPanelPage::thread, clock, clock};
    MacThreadDetailView* view = nullptr;
};
