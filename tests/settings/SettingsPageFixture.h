#pragma once

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "settings/MacSettingsPage.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "support/WaitUntil.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/MacVoiceSettingsSection.h"
#include "voices/VoiceSettingsFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// A settings page in a window that provides a panel showing settings, as the panel root does; the
// window is short, so the lower rows of the voice settings start out of sight.
class SettingsPageFixture : public VoiceSettingsFixture {
protected:
    SettingsPageFixture()
    {
        host.resize(420, 220);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        panel.setVisible(true);
    }

    // The page with the voice settings loaded; the voice list as the panel root asks.
    MacSettingsPage& showPage(bool showsVoices = false)
    {
        page = new MacSettingsPage(&startHub(), nullptr, showsVoices, false);
        host.layout()->addWidget(page);
        host.show();
        settings = page->voiceSettings();
        EXPECT_TRUE(waitUntil([&] { return settings->originsLoaded().has_value() && !settings->agents().isEmpty(); }));
        settle();
        return *page;
    }
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }

    MacPageNotice* notice() const { return host.findChild<MacPageNotice*>(QStringLiteral("voice-save-issue")); }
    MacButton* action() const
    {
        MacPageNotice* shown = notice();
        return shown ? shown->findChild<MacButton*>() : nullptr;
    }
    static QString accessibleName(QWidget* widget)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }
    // Whether the whole of `part` lies within the scroll area's viewport.
    bool inSight(const QWidget* part) const
    {
        const QWidget* viewport = page->scrollArea()->viewport();
        return part->isVisible() && viewport->rect().contains(QRect(part->mapTo(viewport, QPoint()), part->size()));
    }
    QWidget* row(const QString& name) const { return page->voicesSection()->anchor(name); }

    // The hub refuses language writes with a conflict of that code, and Japanese is committed.
    void commitLanguageRefusedWith(const QString& code)
    {
        hub.on("PUT", QStringLiteral("/v1/settings/language")).reply(HubReply::error(409, code, QStringLiteral("no")));
        runTask(settings->commitLanguage(QStringLiteral("ja")));
    }

    MacPanelState panel{MacPanelPage::settings, clock, clock};
    QWidget host;
    QPointer<MacSettingsPage> page;
    QPointer<MacVoiceSettingsModel> settings;
};

