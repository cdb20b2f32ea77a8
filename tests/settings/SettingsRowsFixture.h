#pragma once

#include "design/MacEnvironment.h"
#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// Rows of the settings page in a window that provides a panel showing settings, over a hub model
// paired with the local test hub; what the rows report for the page's issue line is collected.
class SettingsRowsFixture : public MacHubModelFixture {
protected:
    SettingsRowsFixture()
    {
        new QVBoxLayout(&host);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
    }

    // Puts the rows in the window and shows it.
    template <typename Rows>
    Rows* place(Rows* rows)
    {
        host.layout()->addWidget(rows);
        host.show();
        return rows;
    }
    std::function<void(const QString&)> issueSink()
    {
        return [this](const QString& issue) { issues.append(issue); };
    }
    // Confirms the shown sheet as the panel does, its own guards included.
    void confirmSheet()
    {
        ASSERT_TRUE(panel.sheet().has_value());
        panel.commit(panel.sheet()->id, clock.wallTime());
    }
    // Runs the shown sheet's commit past the panel's guards, as one confirmed just before a change.
    void runSheetCommit()
    {
        ASSERT_TRUE(panel.sheet().has_value());
        const MacPanelConfirmation shown = *panel.sheet();
        panel.cancelSheet();
        shown.commit();
    }
    // Makes the hub unreachable: its state read fails.
    void loseHub()
    {
        hub.on("GET", QStringLiteral("/v1/state")).reply(HubReply::error(500, QStringLiteral("down"), QStringLiteral("down")));
        EXPECT_THROW(runTask(model->refreshState(*model->client(), true)), HubError);
        ASSERT_FALSE(model->reachable());
    }

    MacPanelState panel{MacPanelPage::settings, clock, clock};
    QWidget host;
    QStringList issues;
};
