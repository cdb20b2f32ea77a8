// Renders the settings page's Design section and its Connection, Microphone and Start with the
// computer rows, light and dark, at UI scale 1 and 1.35, on solid and glass surfaces, into the build
// folder (renders/settings) for a reviewer to look at.

#include "SettingsRowsFixture.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacSwitch.h"
#include "platform/UserDefaults.h"
#include "settings/MacConnectionRows.h"
#include "settings/MacDesignSection.h"
#include "settings/MacLoginRows.h"
#include "settings/MacMicrophoneRows.h"
#include "settings/MacSettingsEdits.h"
#include "settings/MacSettingsSection.h"
#include "support/FakeAutostartEntry.h"
#include "threadlist/ThreadViewLooks.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Rows are placed first and render is called once at the end of a test. The width is fixed here
// for all the pictures, while the height comes from the test, which knows how many rows it placed.
class SettingsRowsRenderTest : public SettingsRowsFixture {
protected:
    SettingsRowsRenderTest()
    {
        MacEnvironment::write<MacLowResourceKey>(&host, true);  // switches hold still
        host.setFixedWidth(480);  // the panel's width at UI scale 1.35
    }
    // The stretch is appended after the rows already placed, so it takes up the spare height and
    // the rows keep to the top. Rows placed after this call would land below the stretch, and a
    // second call would add another one.
    void render(const QString& name, int height)
    {
        static_cast<QVBoxLayout*>(host.layout())->addStretch(1);
        host.setFixedHeight(height);
        host.show();
        ThreadViewLooks::renderEveryLook(host, u"settings"_s, name, MacPalette::surface);
    }
};

TEST_F(SettingsRowsRenderTest, rendersTheDesignSection)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
    MacAppearancePreferences appearance(defaults);
    appearance.setUIScalePercent(110);
    place(new MacDesignSection(&appearance, true));
    render(u"design"_s, 1000);
}

TEST_F(SettingsRowsRenderTest, rendersThePairedConnectionAndAnEnrollmentWithTheHubsNote)
{
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, true}}));
    MacHubModel& hubModel = startPaired();
    runTask(hubModel.refreshVoiceprint());
    // Order matters: the enrollment was read while GET still answered. Both routes now answer 503,
    // so the deletion is refused and reading the enrollment again would fail too.
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    runTask(hubModel.deleteVoiceprint(hubPairing()));
    place(new MacSettingsSection(u"Connection"_s, new MacConnectionRows(&hubModel, issueSink())));
    place(new MacSettingsSection(u"Microphone"_s, new MacMicrophoneRows(&hubModel, issueSink(), [] { return 3; })));
    render(u"connection-microphone"_s, 400);
}

TEST_F(SettingsRowsRenderTest, rendersOpenAtLoginStagedAndUnavailable)
{
    FakeAutostartEntry entry;
    MacSettingsEdits edits{nullptr};
    auto* staged = new MacLoginRows(entry, &edits);
    place(new MacSettingsSection(u"Start with the computer"_s, staged));
    FakeAutostartEntry outside;
    // Set before the rows are built below, so they are made over an entry whose status is already
    // notFound.
    outside.current = AutostartEntry::Status::notFound;
    MacSettingsEdits none{nullptr};
    place(new MacSettingsSection(u"Start with the computer"_s, new MacLoginRows(outside, &none)));
    // Flipped in the first section alone, so one picture holds a changed switch above rows whose
    // entry is notFound.
    staged->loginSwitch()->flip();
    render(u"login"_s, 300);
}

}  // namespace
