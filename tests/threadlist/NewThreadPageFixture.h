#pragma once

#include "threads/NewThreadJson.h"
#include "threads/ThreadHistoryFixture.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacGrowingTextEdit.h"
#include "design/MacPicker.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "threadlist/MacNewThreadDestination.h"
#include "threadlist/MacNewThreadPage.h"
#include "threads/MacNewThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The new-thread page on the panel's stack above the threads page, over a hub model paired with
// the local test hub, in a window that provides the panel's environment.
class NewThreadPageFixture : public ThreadHistoryFixture {
protected:
    NewThreadPageFixture()
    {
        host.resize(408, 560);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        panel.open(MacPanelPage::threads);
        panel.open(MacPanelPage::newThread, QStringLiteral("threads"));
    }

    ~NewThreadPageFixture() override
    {
        delete page;  // before the models it observes
        threads.reset();
    }

    void serveMachineList(const QJsonArray& machines)
    {
        hub.on("GET", QStringLiteral("/v1/machines")).reply(HubReply::json(historyjson::machines(machines)));
    }
    HubRoute& onCatalog(const QString& origin)
    {
        return hub.on("GET", QStringLiteral("/v1/machines/") + origin + QStringLiteral("/catalog"));
    }
    HubRoute& onStart() { return hub.on("POST", QStringLiteral("/v1/threads")); }
    qsizetype requestsOf(QByteArrayView method, const QString& path) const { return hub.requests(method, path).size(); }

    // A new page, shown, once the machines and the first catalog have loaded.
    MacNewThreadPage& visit()
    {
        if (!model)
            startPaired();
        if (!threads)
            threads = std::make_unique<MacThreadsModel>(*model);
        delete page;
        const qsizetype reads = requestsOf("GET", QStringLiteral("/v1/machines"));
        page = new MacNewThreadPage(model.get(), threads.get());
        host.layout()->addWidget(page);
        page->show();
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_TRUE(waitUntil(
            [&] { return requestsOf("GET", QStringLiteral("/v1/machines")) > reads && !page->form()->loading(); }));
        return *page;
    }

    // The user picks the item with the tag from the menu.
    static void choose(QComboBox* menu, const QString& tag)
    {
        const int index = menu->findData(tag);
        ASSERT_GE(index, 0) << qPrintable(tag);
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
    }

    static QStringList tags(const QComboBox* menu)
    {
        QStringList shown;
        for (int index = 0; index < menu->count(); ++index)
            shown.append(menu->itemData(index).toString());
        return shown;
    }
    static QString chosenTag(const QComboBox* menu) { return menu->currentData().toString(); }

    MacButton* footer() const { return page->footerButton(); }

    // Types the text into the message field, line breaks as Return.
    void typeMessage(const QString& text)
    {
        page->messageField()->setFocus();
        const QStringList lines = text.split(u'\n');
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (index > 0)
                QTest::keyClick(page->messageField(), Qt::Key_Return);
            QTest::keyClicks(page->messageField(), lines[index]);
        }
    }

    QWidget host;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    std::unique_ptr<MacThreadsModel> threads;
    MacNewThreadPage* page = nullptr;
};
