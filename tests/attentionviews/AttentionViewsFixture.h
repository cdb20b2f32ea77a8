#pragma once

#include "attention/AttentionFixture.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "hub/HubDeadline.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/PanelStateHarness.h"
#include "support/AttentionJson.h"
#include "support/WaitUntil.h"
#include "threads/MacThreadModel.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QVBoxLayout>

#include <memory>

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
