/*
 * Drives the voice settings section as a user would, with clicks, labels and accessibility values,
 * over a real settings model that talks to a local test hub. A test scripts the hub's data or
 * replies, builds the model, shows the section, then compares widgets with what the model and the
 * hub's request log say. Order matters: what the first load must see is set before the model is
 * loaded, while a failure meant for a later request is scripted after it. Work that finishes
 * through the event loop is awaited with waitUntil or spinUntil, and settleLayout runs before many
 * of the visibility checks.
 */
#include "VoiceViewFixture.h"

#include "design/MacProgressGlyph.h"
#include "voices/MacDefaultVoiceGroup.h"
#include "voices/MacDefaultVoiceRow.h"
#include "voices/MacVoiceCard.h"
#include "voices/detail/VoiceRowBody.h"

#include <QAccessible>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Qt keeps the returned interface in its own cache and owns it, so callers use it in place and
// never delete it.
QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

class MacVoiceSettingsSectionTest : public VoiceViewFixture {
protected:
    // Widgets are found by object name, a fixed prefix plus the voice id: "nova" gives
    // "default-voice-nova" here and "voice-preview-nova" below. Renaming them in the view breaks
    // these lookups.
    VoiceRowBody* row(const QString& id) const { return find<VoiceRowBody>(u"default-voice-"_s + id); }
    QAbstractButton* preview(const QString& id) const { return find<QAbstractButton>(u"voice-preview-"_s + id); }
    // Dereferences the result at once, so the label has to exist even while it is hidden.
    QString label(const QString& name) const { return find<QLabel>(name)->text(); }
    // Counts from the start of the test, loading included, so a test interested in later requests
    // has to subtract a count taken beforehand.
    qsizetype requests(const char* method, const QString& path) const { return hub.requests(method, path).size(); }
};

// What the expanded section shows in one state of the hub and the settings.
enum class Arrange { editable, readOnly, writesDenied, pairingRejected, catalogUnavailable, catalogLoading };

// One row of the state table: how to reach the state, then what must be visible in it. The name
// becomes the test's suffix.
struct StateCase {
    const char* name;
    Arrange arrange;
    bool readOnlyNote;
    bool voices;
    // Compared only when voices is true; in the other cases its value has no effect.
    bool interactiveRows;
    bool unavailableText;
    bool loadingGlyph;
};

class SectionStates : public MacVoiceSettingsSectionTest, public ::testing::WithParamInterface<StateCase> {
protected:
    // Brings the hub and the model into the wanted state and returns the settings, leaving the
    // caller to show the section. Each case differs mainly in whether it scripts the hub before or
    // after the first load.
    MacVoiceSettingsModel& arrange(Arrange state)
    {
        switch (state) {
        case Arrange::editable:
            return loaded();
        case Arrange::readOnly:
            // Has to precede loaded(), whose requests read the hub's answer to this setting.
            hubSide.desktopVoiceSettings = false;
            return loaded();
        case Arrange::writesDenied: {
            // The load must succeed first, so that the voices are there; only then does a 403
            // replace the fixture's working POST handler, and one attempted commit makes the model
            // learn that writes are denied.
            MacVoiceSettingsModel& made = loaded();
            hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(403, u"forbidden"_s, u"no"_s));
            runTask(made.commitDefaultVoice(u"nova"_s));
            EXPECT_TRUE(made.writeDenied());
            return made;
        }
        case Arrange::pairingRejected: {
            // Same setting as in readOnly, yet the table expects no read-only note here, so this
            // case also shows that a rejected pairing takes precedence over the note.
            hubSide.desktopVoiceSettings = false;
            MacVoiceSettingsModel& made = loaded();
            hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, {}));
            model->rejectPairing(hubPairing());
            // The rejection is recorded through the event loop, so the model is polled before the
            // settings are asked about it.
            EXPECT_TRUE(TestHub::spinUntil([&] { return model->rejectedPairing().has_value(); }));
            EXPECT_TRUE(made.pairingRejected());
            return made;
        }
        case Arrange::catalogUnavailable: {
            // Scripted before pairing so the first catalog request already gets the 404. It uses
            // startPaired() because loaded() goes through startHub(), which expects a catalog to
            // arrive and would fail here.
            hub.on("GET", u"/v1/voices"_s).reply(HubReply::error(404, u"not_found"_s, u"no"_s));
            MacVoiceSettingsModel& made = makeSettings(startPaired());
            runTask(made.load(true));
            return made;
        }
        case Arrange::catalogLoading:
            // The held reply keeps the catalog request in flight for the rest of the test. Nothing
            // awaits a load here, since a load joins the one in flight and would not finish.
            hub.on("GET", u"/v1/voices"_s).reply(HubReply::json(hubSide.catalog()).held());
            return makeSettings(startPaired());
        }
        // Each enumerator returns inside the switch, so this is reached only by a value outside
        // the enum; it gives the function a return on that path too.
        return loaded();
    }
};

}  // namespace

TEST_F(MacVoiceSettingsSectionTest, showsNothingUntilPairedThenTheClosedHeaderNamingTheDefaultVoice)
{
    MacVoiceSettingsModel& settings = makeSettings(makeModel());
    MacVoiceSettingsSection& shown = showSection(settings, false);
    EXPECT_FALSE(shown.isVisible());

    // The pairing is stored before start() runs, so the model finds it there; the section was
    // built earlier, while unpaired, and must appear by itself.
    store.stored = hubPairing();
    runTask(model->start());
    // The subtitle needs the default voice's name, which is known only once the catalog is in.
    ASSERT_TRUE(waitUntil([&] { return model->voiceCatalog().has_value(); }));
    settleLayout();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(shown.header()->isVisible());
    EXPECT_EQ(shown.header()->subtitle(), u"Default voice: Amber"_s);
    EXPECT_FALSE(shown.content()->isVisible());
    EXPECT_EQ(accessible(shown.header())->text(QAccessible::Value), u"Collapsed"_s);
    EXPECT_EQ(accessible(shown.header())->text(QAccessible::Name), u"Voices"_s);

    QTest::mouseClick(shown.header(), Qt::LeftButton);
    settleLayout();
    EXPECT_TRUE(voicesOpen.isOpen());
    EXPECT_TRUE(shown.content()->isVisible());
    EXPECT_EQ(accessible(shown.header())->text(QAccessible::Value), u"Expanded"_s);
}

TEST_P(SectionStates, showsWhatTheHubAndTheSettingsAllow)
{
    const StateCase& c = GetParam();
    MacVoiceSettingsModel& settings = arrange(c.arrange);
    showSection(settings);

    // The glyph and the unavailable text are awaited together, because they may change after the
    // section is first shown. The checks that follow run once, on the settled state.
    ASSERT_TRUE(waitUntil([&] {
        return shows(u"voices-loading"_s) == c.loadingGlyph && shows(u"voices-unavailable"_s) == c.unavailableText;
    }));
    EXPECT_EQ(shows(u"voices-read-only"_s), c.readOnlyNote);
    EXPECT_EQ(section->defaultVoices()->isVisible(), c.voices);
    if (c.voices) {
        EXPECT_EQ(row(u"amber"_s)->isInteractive(), c.interactiveRows);
        EXPECT_EQ(accessible(row(u"amber"_s))->role(), c.interactiveRows ? QAccessible::Button : QAccessible::StaticText);
    }
    // These texts are checked in each state, whether or not the widget is visible, since the
    // lookup does not depend on visibility.
    EXPECT_EQ(label(u"voices-read-only"_s), u"Preview voices on this Mac. Change voices on your iPhone."_s);
    EXPECT_EQ(label(u"voices-unavailable"_s), u"Voice settings are unavailable on this hub."_s);
    EXPECT_EQ(find(u"voices-loading"_s)->accessibleName(), u"Loading voice settings"_s);
    // The speech language (while the hub's state names one) and the voice input card show
    // whatever happened to the voices.
    EXPECT_EQ(section->anchor(u"speech-language"_s)->isVisible(), model->state().has_value());
    EXPECT_TRUE(section->anchor(u"voice-input-stt"_s)->isVisible());
}

// The last argument turns a case's name into the test's suffix, such as ".../readOnly". GoogleTest
// needs these to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(MacVoiceSettingsSection, SectionStates,
                         ::testing::Values(StateCase{"editable", Arrange::editable, false, true, true, false, false},
                                           StateCase{"readOnly", Arrange::readOnly, true, true, false, false, false},
                                           StateCase{"writesDenied", Arrange::writesDenied, false, true, false, false,
                                                     false},
                                           StateCase{"pairingRejected", Arrange::pairingRejected, false, false, false,
                                                     false, false},
                                           StateCase{"catalogUnavailable", Arrange::catalogUnavailable, false, false,
                                                     false, true, false},
                                           StateCase{"catalogLoading", Arrange::catalogLoading, false, false, false,
                                                     false, true}),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(MacVoiceSettingsSectionTest, rowsShowEachVoicesStateAndOnlyInstalledOnesAreButtons)
{
    // Order matters: quill, which is not installed, comes first to show that the missing divider
    // depends on position and not on being installed. Amber and nova take the helper's default
    // state, which counts as installed.
    hubSide.voices = QJsonArray{HubVoiceSettings::voice(u"quill"_s, u"Quill"_s, u"downloadable"_s),
                                HubVoiceSettings::voice(u"amber"_s, u"Amber"_s),
                                HubVoiceSettings::voice(u"old"_s, u"Old"_s, u"retired"_s),
                                HubVoiceSettings::voice(u"nova"_s, u"Nova"_s)};
    QJsonObject elsewhere = HubVoiceSettings::voice(u"wren"_s, u"Wren"_s);
    elsewhere.insert(u"preview"_s, u"/v1/voices/amber/preview.m4a"_s);  // not the voice's own sample
    elsewhere.insert(u"accent"_s, u"Scottish"_s);
    hubSide.voices.append(elsewhere);
    showSection(loaded());

    const QList<MacDefaultVoiceRow*>& rows = section->defaultVoices()->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_FALSE(rows[0]->facts().divider) << "the first row has no divider, installed or not";
    EXPECT_TRUE(rows[1]->facts().divider);
    EXPECT_EQ(row(u"quill"_s)->texts().badge, u"Not downloaded"_s);
    EXPECT_EQ(row(u"old"_s)->texts().badge, u"Unavailable"_s);
    EXPECT_EQ(row(u"amber"_s)->texts().badge, std::nullopt);
    EXPECT_EQ(row(u"wren"_s)->texts().accent, u"Scottish"_s);
    for (const QString& still : {u"quill"_s, u"old"_s}) {
        EXPECT_FALSE(row(still)->isInteractive()) << qPrintable(still);
        EXPECT_EQ(row(still)->cursor().shape(), Qt::ArrowCursor);
        EXPECT_FALSE(preview(still)) << qPrintable(still);
    }
    EXPECT_TRUE(row(u"nova"_s)->isInteractive());
    EXPECT_EQ(row(u"nova"_s)->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(preview(u"nova"_s) && preview(u"nova"_s)->isVisible());
    // Wren is installed, so the button is missing because of its path to amber's sample, not
    // because of its state.
    EXPECT_FALSE(preview(u"wren"_s)) << "a preview path that is not the voice's own gets no button";
    EXPECT_EQ(accessible(row(u"wren"_s))->text(QAccessible::Description), u"Scottish"_s);
    EXPECT_TRUE(row(u"amber"_s)->texts().checkmark);
    EXPECT_TRUE(accessible(row(u"amber"_s))->state().selected);
    EXPECT_FALSE(row(u"nova"_s)->texts().checkmark);
}

TEST_F(MacVoiceSettingsSectionTest, aClickOnAVoiceSendsOneWriteAndShowsSavingMeanwhile)
{
    showSection(loaded());
    // QPointer clears itself if the row is deleted, so comparing it with a fresh lookup at the end
    // tells a kept row from a rebuilt one.
    QPointer<VoiceRowBody> nova = row(u"nova"_s);
    // The hub applies the voice when the request arrives but holds back the reply, which keeps the
    // model saving until releaseHeld().
    hub.on("POST", u"/v1/voices"_s).answer([this](const HubRequest& request) {
        return hubSide.applyVoice(request).held();
    });
    QTest::mouseClick(nova, Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    settleLayout();
    EXPECT_TRUE(shows(u"default-voice-saving"_s));
    EXPECT_FALSE(shows(u"default-voice-unsaved"_s));
    EXPECT_EQ(accessible(nova)->text(QAccessible::Value), u"Saving…"_s);
    EXPECT_TRUE(nova->texts().checkmark) << "the checkmark follows the edit";
    EXPECT_FALSE(nova->isEnabled());
    EXPECT_EQ(nova->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(preview(u"wren"_s)->isEnabled());
    QTest::mouseClick(row(u"wren"_s), Qt::LeftButton);  // ignored while saving

    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return model->voiceCatalog()->defaultVoice == u"nova"_s; }));
    // Waited for separately from the new default, as the catalog may change before the rows are
    // enabled again.
    ASSERT_TRUE(waitUntil([&] { return nova->isEnabled(); }));
    // The exact one-line list also proves that the click on wren during the save sent nothing.
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"voice\":\"nova\"}"_s});
    EXPECT_EQ(nova, row(u"nova"_s)) << "rows are kept by voice id";
    EXPECT_EQ(accessible(nova)->text(QAccessible::Value), QString());
    EXPECT_FALSE(shows(u"default-voice-saving"_s));
}

TEST_F(MacVoiceSettingsSectionTest, anEditWaitingWhileAnotherFieldSavesSaysUnsaved)
{
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    // Only selects the voice. The language commit below then occupies the model, leaving this edit
    // waiting.
    settings.selectDefaultVoice(u"wren"_s);
    hub.on("PUT", u"/v1/settings/language"_s).answer([this](const HubRequest& request) {
        return hubSide.applyLanguage(request).held();
    });
    // A QCoro task starts running when called, so the PUT is already held before the co_await and
    // the waiting state can be checked in between. EXPECT is used because the ASSERT macros
    // contain a plain return, which a coroutine cannot have. The lambda's captures stay valid
    // because the temporary lives until runTask returns.
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> commit = settings.commitLanguage(u"ja"_s);
        EXPECT_TRUE(hub.waitForHeld(1));
        settleLayout();
        EXPECT_EQ(label(u"default-voice-unsaved"_s), u"Default voice: Wren (unsaved)"_s);
        EXPECT_TRUE(shows(u"default-voice-unsaved"_s));
        EXPECT_EQ(accessible(row(u"wren"_s))->text(QAccessible::Value), u"Unsaved"_s);
        hub.releaseHeld();
        co_await std::move(commit);
    }());

    // The edit's voice leaves the catalog: the line names it by its id.
    hubSide.voices.removeAt(2);
    runTask(model->loadVoiceCatalog(true));
    settleLayout();
    EXPECT_EQ(label(u"default-voice-unsaved"_s), u"Default voice: Wren (unsaved)"_s);
    // Wren was at index 2 of the hub's list, so after the reload it has no row, while the line
    // above still mentions the edit.
    EXPECT_FALSE(row(u"wren"_s));
}

TEST_F(MacVoiceSettingsSectionTest, previewsPlayStopAndSayWhenTheyFailed)
{
    showSection(loaded());
    // Keeps playback from finishing, so the preview is still running when the second click comes
    // to stop it.
    player->hold = true;
    QTest::mouseClick(preview(u"wren"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settings->previewID() == u"wren"_s; }));
    settleLayout();
    EXPECT_EQ(preview(u"wren"_s)->accessibleName(), u"Stop preview"_s);
    EXPECT_EQ(preview(u"nova"_s)->accessibleName(), u"Preview Nova"_s);
    QTest::mouseClick(preview(u"wren"_s), Qt::LeftButton);
    // No wait here: stopping must clear the id within the click itself, unlike starting, which is
    // polled for.
    EXPECT_FALSE(settings->previewID());
    EXPECT_EQ(preview(u"wren"_s)->accessibleName(), u"Preview Wren"_s);

    // Both flags are set before the click, so this playback ends with a failure instead of
    // hanging. The message must then appear on nova's row alone.
    player->hold = false;
    player->playWorks = false;
    QTest::mouseClick(preview(u"nova"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settings->previewIssueID() == u"nova"_s; }));
    EXPECT_EQ(row(u"nova"_s)->texts().failure, u"Couldn’t play preview. Try again."_s);
    EXPECT_EQ(row(u"wren"_s)->texts().failure, std::nullopt);
}

TEST_F(MacVoiceSettingsSectionTest, openingTheContentReloadsEachTimeAndClosingItStopsAPreview)
{
    hubSide.desktopVoiceSettings = false;  // reloading is for settings that cannot be edited yet
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings, false);
    // Taken after loading and while the section is closed, so the load's own requests are left
    // out: the first opening must reach before + 1, the second before + 2.
    const qsizetype before = requests("GET", u"/v1/state"_s);
    for (int opening = 1; opening <= 2; ++opening) {
        voicesOpen.setOpen(true);
        ASSERT_TRUE(waitUntil([&] { return requests("GET", u"/v1/state"_s) == before + opening; }))
            << "opening " << opening;
        player->hold = true;
        // Relies on nova being in the catalog, since the search result is dereferenced directly.
        // Closing stops the preview at the end of each pass, so this toggle starts one both times.
        settings.togglePreview(*std::find_if(model->voiceCatalog()->voices.begin(), model->voiceCatalog()->voices.end(),
                                             [](const auto& voice) { return voice.id == u"nova"_s; }));
        ASSERT_TRUE(waitUntil([&] { return settings.previewID().has_value(); }));
        voicesOpen.setOpen(false);
        EXPECT_FALSE(settings.previewID());
        ASSERT_TRUE(waitUntil([&] { return !settings.saving(); }));
    }
    // The condition is never true, so this simply runs the event loop for 50 ms; its result is
    // meant to be ignored.
    TestHub::spinUntil([] { return false; }, std::chrono::milliseconds(50));  // time for a stray reload
    EXPECT_EQ(requests("GET", u"/v1/state"_s), before + 2) << "closed, nothing reloads";
}

TEST_F(MacVoiceSettingsSectionTest, scrollAnchorsNameTheirParts)
{
    // The agent voices are opened first so that the "agent-voices" anchor is visible like the
    // others.
    agentsOpen.setOpen(true);
    MacVoiceSettingsSection& shown = showSection(loaded());
    for (const QString& anchor :
         {u"default-voice"_s, u"agent-voices"_s, u"speech-language"_s, u"long-replies"_s, u"voice-input-stt"_s}) {
        QWidget* part = shown.anchor(anchor);
        ASSERT_TRUE(part) << qPrintable(anchor);
        EXPECT_TRUE(part->isVisible()) << qPrintable(anchor);
    }
    // The anchor is the card inside the group, not the group widget itself.
    EXPECT_EQ(shown.anchor(u"default-voice"_s), static_cast<QWidget*>(section->defaultVoices()->card()));
}
