#pragma once

#include "attention/AttentionFixture.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "hub/HubDeadline.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/PanelStateHarness.h"
#include "support/WaitUntil.h"
#include "threads/MacThreadModel.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

#include <memory>

// Hub replies of the attention views: card questions and workspace questions.
namespace viewsjson {

// A question block open for an hour of real time (a held answer's deadline is judged against the
// system clock, which is far past the fixture's manual one).
inline QJsonObject askBlock(const QJsonArray& options = {QStringLiteral("Yes"), QStringLiteral("No")},
                            const QString& state = QStringLiteral("pending"))
{
    return {{QStringLiteral("type"), QStringLiteral("ask")},
            {QStringLiteral("state"), state},
            {QStringLiteral("question"), QStringLiteral("Deploy now?")},
            {QStringLiteral("options"), options},
            {QStringLiteral("expiresAt"), hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600))}};
}

// A thread's card listing with the question card "card_1" pending.
inline QJsonObject askingListing(const QJsonArray& options = {QStringLiteral("Yes"), QStringLiteral("No")})
{
    const QJsonObject card{{QStringLiteral("id"), QStringLiteral("card_1")},
                           {QStringLiteral("text"), QStringLiteral("A card")},
                           {QStringLiteral("content"), QJsonArray{askBlock(options)}}};
    return {{QStringLiteral("pending"), QJsonArray{card}}, {QStringLiteral("cards"), QJsonArray{card}}};
}

inline QJsonObject emptyListing()
{
    return {{QStringLiteral("pending"), QJsonArray()}, {QStringLiteral("cards"), QJsonArray()}};
}

// The detail of card "card_1" of machine "studio" that re-reading a question fetches.
inline QJsonObject cardDetail(const QString& thread, const QString& state = QStringLiteral("pending"))
{
    return {{QStringLiteral("id"), QStringLiteral("card_1")},
            {QStringLiteral("state"), state},
            {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("thread"), thread},
            {QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), QJsonArray{askBlock()}}}}};
}

inline QJsonObject cardAnswered(const QString& thread)
{
    return {{QStringLiteral("id"), QStringLiteral("card_1")}, {QStringLiteral("state"), QStringLiteral("answered")},
            {QStringLiteral("index"), 1}, {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("thread"), thread}};
}

inline QJsonObject z5Question(const QString& id, const QString& question, const QStringList& labels,
                              QJsonObject more = {})
{
    QJsonArray options;
    for (const QString& label : labels)
        options.append(QJsonObject{{QStringLiteral("label"), label}});
    QJsonObject made{{QStringLiteral("id"), id}, {QStringLiteral("question"), question}, {QStringLiteral("options"), options}};
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        made.insert(key.key(), key.value());
    return made;
}

inline QJsonObject z5Request(const QString& requestId, const QJsonArray& questions)
{
    return {{QStringLiteral("requestId"), requestId}, {QStringLiteral("questions"), questions},
            {QStringLiteral("revision"), QStringLiteral("rev-1")}};
}

}  // namespace viewsjson

// Attention views over an attention model paired with the local test hub, hosted in a widget that
// gives them the panel state (a recording harness) the way the panel root does; and, for the
// prompts, the model of one open workspace thread "z5:t1" of machine "studio".
class AttentionViewsFixture : public AttentionFixture {
protected:
    static constexpr auto Thread = "z5:t1";

    AttentionViewsFixture()
    {
        MacEnvironment::write<MacPanelStateKey>(&host, &panel.state);
        hostLayout = new QVBoxLayout(&host);
        // Views keep their natural height, as on the needs page and above a composer.
        hostLayout->addStretch(1);
        host.resize(420, 640);
    }

    // Shows the view in the host, at the host's width.
    template <typename View>
    View* place(View* view)
    {
        hostLayout->insertWidget(hostLayout->count() - 1, view);
        host.show();
        QCoreApplication::processEvents();
        return view;
    }

    // Whether the view's outline, drawn inside its left edge, reaches into the second column of
    // pixels (half-way down), under standard or increased contrast: a 1-point outline covers the
    // first column only, a 1.5-point one half of the second too. The third column is fill alone.
    bool outlineReachesSecondColumn(QWidget* view, bool increasedContrast)
    {
        MacEnvironment::write<MacIncreasedContrastKey>(&host, increasedContrast);
        QCoreApplication::processEvents();
        QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        view->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const int middle = view->height() / 2;
        return drawn.pixelColor(1, middle) != drawn.pixelColor(2, middle);
    }

    // The user confirms the sheet shown (there must be one).
    void confirmSheet() { panel.state.commit(panel.state.sheet()->id, panel.clock.wallTime()); }

    // The open thread, read once with the approvals, workspace questions and card listing served.
    MacThreadModel& openThread(const QJsonArray& approvals, const QJsonArray& z5Requests,
                               const QJsonObject& cards = viewsjson::emptyListing())
    {
        if (!attention)
            startAttention();
        const QString thread = QString::fromLatin1(Thread);
        hub.on("GET", QStringLiteral("/v1/thread"))
            .reply(HubReply::json(QJsonObject{{QStringLiteral("messages"), QJsonArray()}}));
        serveApprovals(approvals);
        hub.on("GET", QStringLiteral("/v1/cards")).reply(HubReply::json(cards));
        hub.on("GET", QStringLiteral("/v1/z5/questions"))
            .reply(HubReply::json(QJsonObject{{QStringLiteral("requests"), z5Requests}}));
        SessionCard card;
        card.origin = QStringLiteral("studio");
        card.thread = thread;
        card.label = QStringLiteral("Fix the build");
        card.machine = QStringLiteral("Studio");
        card.readable = true;
        card.route = QStringLiteral("r");
        threadModel = std::make_unique<MacThreadModel>(card, model.get(), &clock);
        runTask(threadModel->load());
        return *threadModel;
    }

    std::unique_ptr<MacThreadModel> threadModel;
    PanelStateHarness panel;
    QWidget host;
    QVBoxLayout* hostLayout = nullptr;
};
