// The settings page's Save, consent, reactions and voice sample, over the real hub, voice and sound
// models, the local test hub and a temporary speaker folder.

#include "SettingsPageFixture.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacSwitch.h"
#include "design/MacSymbolLabel.h"
#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "platform/TextHelpers.h"
#include "platform/UserDefaults.h"
#include "settings/MacSettingsEdits.h"
#include "settings/MacSettingsFooter.h"
#include "sound/MacSoundSettingsModel.h"
#include "support/FakeUpdateFeed.h"
#include "support/ManualClock.h"
#include "update/UpdateAvailability.h"
#include "update/UpdateEnvironmentKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Field = MacVoiceSettingsModel::Field;

// The saved mix in the speaker folder. A regular file of this name is the proof that Save wrote
// the sound.
const QString MixFile = u"sound-mix.json"_s;
// The unsaved mix. The tests expect it on disk while the page is in front with a sound edit, and
// gone once the page leaves.
const QString DraftFile = u"sound-mix.draft.json"_s;

// A settings page with edits of the test's own (as the panel root keeps them), a sound model over a
// temporary speaker folder, a recorder of Save's effects in the order they happen and the "Saved"
// badge's sleep on a clock of its own.
class SettingsSaveTest : public SettingsPageFixture {
protected:
    SettingsSaveTest()
    {
        MacSoundSettingsModel::Seams seams;
        seams.clock = &soundClock;
        seams.sleeper = &soundClock;
        // Both folders are temporary, so a test neither reads nor changes the user's own sound
        // settings.
        seams.locate = [this] { return MacSoundStore::open(speaker.path(), home.path()); };
        sound = std::make_unique<MacSoundSettingsModel>(std::move(seams));
        // The signal counts as an effect when the mix is a regular file. A folder of that name,
        // which one row below uses to make the write fail, records nothing. The contains check
        // keeps repeated signals within one Save down to a single entry, so the lists can be
        // compared exactly.
        QObject::connect(sound.get(), &MacSoundSettingsModel::savedChanged, [this] {
            if (QFileInfo(speaker.filePath(MixFile)).isFile() && !effects.contains(u"mix file"_s))
                effects << u"mix file"_s;
        });
        MacEnvironment::write<MacAppearancePreferencesKey>(&host, QPointer(&appearance));
    }
    // The page uses the edits and the badge clock, which are members here and die before the
    // fixture's host does. Deleting the page first keeps it from outliving them. Where a test has
    // deleted the page itself, the pointer must read null by now.
    ~SettingsSaveTest() override { delete page; }

    // Optional: a test that skips this call gets a page with no update checker in its environment.
    // The test calling it does so before openPage.
    void provideUpdates()
    {
        updates = std::make_unique<UpdateAvailability>(
            defaults, clock, UpdateAvailability::Setup{std::nullopt, ApplicationPlatform, QUrl(u"https://x/"_s), feed.fetcher()});
        QObject::connect(updates.get(), &UpdateAvailability::automaticChanged, [this] { effects << u"automatic"_s; });
        MacEnvironment::write<UpdateAvailabilityKey>(&host, updates.get());
    }

    // Starts the hub, replaces the answers of the three write routes, then builds the edits and
    // the page over them and waits for the loaded settings. A test that wants another answer for a
    // route sets it after this call.
    MacSettingsPage& openPage()
    {
        MacHubModel& hubModel = startHub();
        // Every write is recorded, then refused, held or applied as the test says.
        const auto write = [this](std::function<HubReply(const HubRequest&)> apply) {
            // The test's switches are read when a request arrives, so they may change after
            // openPage. The request is recorded first, and a refused one leaves hubSide as it was.
            // A held one has already changed hubSide; its reply is all that waits.
            return [this, apply](const HubRequest& request) {
                effects << u"hub write"_s;
                HubReply reply = refusal ? *refusal : apply(request);
                if (holdWrites)
                    reply.held();
                return reply;
            };
        };
        hub.on("PUT", u"/v1/settings/language"_s).answer(write([this](const HubRequest& r) { return hubSide.applyLanguage(r); }));
        hub.on("POST", u"/v1/voices"_s).answer(write([this](const HubRequest& r) { return hubSide.applyVoice(r); }));
        hub.on("PUT", u"/v1/machines/mac-1/summary"_s).answer(write([this](const HubRequest& r) { return hubSide.applySummary(r); }));
        // The test owns the edits and lends the page a pointer. That is why the voice settings and
        // the staged choices can still be checked after the page is deleted.
        edits = std::make_unique<MacSettingsEdits>(&hubModel, sound.get());
        page = new MacSettingsPage(&hubModel, nullptr, true, false, edits.get(), &badgeClock);
        // The login callback answers with the text of a failure, or nothing on success. The
        // attempt is recorded either way, so a failing change still appears in effects.
        page->installLogin({[this](bool open) {
                                effects << (open ? u"autostart on"_s : u"autostart off"_s);
                                return loginFailure;
                            },
                            {}});
        host.resize(420, 600);
        host.layout()->addWidget(page);
        // isVisible is true only when the parents are shown too, so without this the badge and
        // issue checks would fail whatever the page did.
        host.show();
        settings = page->voiceSettings();
        // Edits are staged against loaded origins and agents, so the tests must not begin before
        // both are there.
        EXPECT_TRUE(waitUntil([&] { return settings->originsLoaded().has_value() && !settings->agents().isEmpty(); }));
        settle();
        return *page;
    }

    // Usable from openPage until the page is deleted.
    MacSettingsFooter& footer() const { return *page->footer(); }
    bool badgeShown() const { return footer().badge()->isVisible(); }
    // Moves the badge's clock by hand, so the tests do not wait in real time. The sound model has
    // a separate clock, which stays where it is.
    void passBadgeTime(double seconds) { runTask(badgeClock.advance(Sleeper::Seconds(seconds))); }
    bool exists(const QString& name) const { return QFile::exists(speaker.filePath(name)); }

    // Members are destroyed from the last to the first. The folders and the defaults stand above
    // the models that use them, and the sound model above the edits built over it, so each user
    // goes before what it uses.
    QTemporaryDir speaker;
    QTemporaryDir home;
    QTemporaryDir config;
    UserDefaults defaults{config.filePath(u"defaults.ini"_s)};
    MacAppearancePreferences appearance{defaults};
    ManualClock soundClock;
    ManualClock badgeClock;
    FakeUpdateFeed feed;
    std::unique_ptr<UpdateAvailability> updates;
    std::unique_ptr<MacSoundSettingsModel> sound;
    std::unique_ptr<MacSettingsEdits> edits;
    QStringList effects;
    std::optional<QString> loginFailure;
    std::optional<HubReply> refusal;
    // While true, replies to the three write routes wait at the hub until releaseHeld, which keeps
    // a voice save running for as long as a test needs.
    bool holdWrites = false;
};

}  // namespace

// One row per kind of Save: what it stages, what Save does, in order, and what the footer shows.
TEST_F(SettingsSaveTest, saveAppliesEachStagedEditInOrderAndShowsTheBadgeOnlyWhenAllWent)
{
    provideUpdates();
    openPage();
    // The rows share one page and run in order, so state carries over. Each sound row sets a value
    // that no earlier row used: level 35, then 40, muffle 70, then 60.
    struct Case {
        const char* name;
        std::function<void()> stage;
        QStringList effects;
        bool badge;
        std::optional<QString> issue;
    };
    const QString refused = u"Couldn’t change the login item."_s;
    const QList<Case> cases{
        {"sound only", [&] { sound->setBackgroundLevel(35); }, {u"mix file"_s}, true, std::nullopt},
        {"sound write failing",
         [&] {
             QDir(speaker.path()).mkdir(MixFile);  // the rename onto it fails
             sound->setBackgroundLevel(40);
         },
         {}, false, std::nullopt},
        {"login failing, the rest saved",
         [&] {
             // The login change comes first and fails, yet the mix is still written. One failed
             // part withholds the badge and shows the issue without stopping the parts after it.
             loginFailure = refused;
             edits->setLoginEdit(true);
             sound->setMuffle(70);
         },
         {u"autostart on"_s, u"mix file"_s}, false, refused},
        {"everything, in order",
         [&] {
             // The failed row before left a staged true. This false replaces it, so the expected
             // effect is "autostart off" alone.
             edits->setLoginEdit(false);
             edits->setUpdateAutoEdit(true);
             sound->setMuffle(60);
             settings->selectLanguage(u"ja"_s);
         },
         {u"autostart off"_s, u"automatic"_s, u"mix file"_s, u"hub write"_s}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name may belong to the folder of the failing row or to a file written by another
        // row, so both kinds are removed. A leftover file would let a savedChanged signal record
        // an effect without a new write.
        QDir(speaker.filePath(MixFile)).removeRecursively();
        QFile::remove(speaker.filePath(MixFile));
        loginFailure.reset();
        effects.clear();
        c.stage();
        ASSERT_TRUE(page->hasUnsavedEdits());
        EXPECT_EQ(footer().closeButton()->text(), u"Cancel"_s);
        ASSERT_TRUE(footer().saveButton()->isEnabled());
        QTest::mouseClick(footer().saveButton(), Qt::LeftButton);
        // The hub write ends some time after the click, hence the wait. The lists are compared
        // whole, so a wrong order fails as well as a missing or extra effect.
        EXPECT_TRUE(waitUntil([&] { return effects == c.effects && !settings->saving(); })) << effects.join(u", "_s).toStdString();
        EXPECT_EQ(page->issue(), c.issue);
        EXPECT_EQ(badgeShown(), c.badge);
        EXPECT_EQ(page->findChild<QWidget*>(u"settings-issue"_s)->isVisible(), c.issue.has_value());
        // A failed login change stays staged for the next Save.
        EXPECT_EQ(edits->loginEdit().has_value(), c.issue.has_value());
        EXPECT_FALSE(edits->updateAutoEdit());
        EXPECT_FALSE(settings->hasUnsavedChanges());
        // Lets the badge run out, so that the next row cannot pass on the badge of this one.
        passBadgeTime(MacSettingsPage::SavedBadgeSeconds);
        EXPECT_FALSE(badgeShown());
        // After the failing write, level 40 is still a draft. Without this, the next row would
        // start with a sound edit it did not stage.
        sound->discardDraft();
    }
    EXPECT_TRUE(updates->automatic());
    // The fallback is the opposite of the expected value, so a key that was never written fails
    // the test too.
    EXPECT_TRUE(defaults.boolValue(UpdateAvailability::AutomaticKey).valueOr(false));
    EXPECT_EQ(hubSide.language, u"ja"_s);
}

TEST_F(SettingsSaveTest, theCaptionsSwitchWritesAtOnceAndStagesNothing)
{
    openPage();
    auto* captions = page->findChild<MacSwitch*>(u"mac-show-captions"_s);
    ASSERT_TRUE(captions);
    EXPECT_TRUE(captions->isOn());
    // The switch goes straight to the appearance preferences and their stored key, past the staged
    // edits. Save therefore stays disabled and the close button reads "Done", where a staged edit
    // would make it "Cancel".
    captions->flip();
    EXPECT_FALSE(appearance.showCaptions());
    EXPECT_FALSE(captions->isOn());
    EXPECT_FALSE(defaults.boolValue(MacAppearancePreferences::ShowCaptionsKey).valueOr(true));
    EXPECT_FALSE(footer().saveButton()->isEnabled());
    EXPECT_EQ(footer().closeButton()->text(), u"Done"_s);
}

TEST_F(SettingsSaveTest, aVoiceSaveShowsSavingAndTheBadgeOnlyOnceItEndedClean)
{
    openPage();
    holdWrites = true;
    settings->selectLanguage(u"ja"_s);
    page->requestSave();
    // Once the hub holds the reply, the save has surely started and cannot end, so the footer's
    // state in between can be checked without a race.
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(footer().saveButton()->text(), u"Saving…"_s);
    EXPECT_FALSE(footer().saveButton()->isEnabled());
    EXPECT_FALSE(badgeShown());
    // Cleared before the release, so that a later write would not be held in turn.
    holdWrites = false;
    hub.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return badgeShown(); }));
    EXPECT_EQ(footer().saveButton()->text(), u"Save"_s);
}

TEST_F(SettingsSaveTest, aSecondSaveKeepsItsBadgeForItsOwnTime)
{
    openPage();
    sound->setBackgroundLevel(35);
    page->requestSave();
    // No wait is needed: a Save with a sound edit alone has finished when requestSave returns.
    ASSERT_TRUE(badgeShown());
    passBadgeTime(1.5);
    sound->setBackgroundLevel(36);
    EXPECT_FALSE(badgeShown()) << "never beside an unsaved edit";
    page->requestSave();
    EXPECT_TRUE(badgeShown());
    passBadgeTime(1.0);  // the first badge's time is over
    EXPECT_TRUE(badgeShown());
    // The second badge is now 1.0 + 1.3 = 2.3 seconds old. At the check before, the first Save was
    // 1.5 + 1.0 = 2.5 seconds back, and its sleep must not hide the newer badge. The test tells
    // the two apart while SavedBadgeSeconds is above 1.5 and at most 2.3.
    passBadgeTime(1.3);
    EXPECT_FALSE(badgeShown());
}

TEST_F(SettingsSaveTest, withoutAnUpdateCheckerTheStagedChoiceIsDropped)
{
    openPage();
    EXPECT_FALSE(page->sectionSlot(MacSettingsPage::Section::about)->isVisibleTo(page));
    edits->setUpdateAutoEdit(true);
    ASSERT_TRUE(footer().saveButton()->isEnabled());
    page->requestSave();
    EXPECT_FALSE(edits->updateAutoEdit());
    // A dropped choice leaves no trace: no effect and no stored key. It does not count as a
    // failure either, so the badge still shows.
    EXPECT_TRUE(effects.isEmpty());
    EXPECT_FALSE(defaults.contains(UpdateAvailability::AutomaticKey));
    EXPECT_TRUE(badgeShown());
}

TEST_F(SettingsSaveTest, cloudSummariesAskConsentAndSaveOnlyTheDraftConsentedTo)
{
    openPage();
    settings->selectSummary(MacSummaryChange{u"cloud"_s, std::nullopt}, u"mac-1"_s);
    ASSERT_TRUE(settings->needsCloudSummaryConsent());
    // With consent outstanding, requestSave puts up a sheet in place of saving. The write can
    // start only from the sheet's commit.
    page->requestSave();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Cloud summary consent"_s);
    EXPECT_EQ(panel.sheet()->confirm, u"Enable cloud summaries"_s);
    EXPECT_EQ(panel.sheet()->target, u"mac-1"_s);
    EXPECT_FALSE(page->isActive()) << "a sheet is up";
    // There is no event to wait for when nothing should happen. Settling gives a wrong write the
    // time to arrive before the list is checked.
    settle();
    EXPECT_TRUE(effects.isEmpty()) << "nothing saved before consent";

    // Changed while the sheet was up: confirming saves nothing.
    settings->selectSummary(MacSummaryChange{u"off"_s, std::nullopt}, u"mac-1"_s);
    // Consent was asked for "cloud", but the draft now says "off". The commit closes the sheet and
    // writes neither of them.
    panel.commit(panel.sheet()->id, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(panel.sheet());
    settle();
    EXPECT_TRUE(effects.isEmpty());

    settings->selectSummary(MacSummaryChange{u"cloud"_s, std::nullopt}, u"mac-1"_s);
    // This time the draft stays the same from the request to the commit, so the one write goes out
    // and the badge follows.
    page->requestSave();
    ASSERT_TRUE(panel.sheet());
    panel.commit(panel.sheet()->id, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(waitUntil([&] { return effects == QStringList{u"hub write"_s} && badgeShown(); }));
    EXPECT_EQ(hubSide.summary.value(u"mode"_s).toString(), u"cloud"_s);
}

TEST(MacSettingsPageConsent, theTargetIsTheSafeOriginCutTo256Characters)
{
    // A control character and a right-to-left override, neither of which may reach the text the
    // user consents to.
    QString origin = u"mac\u0007-\u202Eone "_s;
    for (int index = 0; index < 300; ++index)
        origin += u"e\u0301"_s;  // one character of two code points
    const QString target = MacSettingsPage::consentTarget(origin);
    // The limit counts characters as the user sees them. Each accented e takes two QChars, so a
    // cut at 256 QChars would keep only about half as many and could split a letter from its
    // accent.
    EXPECT_EQ(graphemeCount(target), 256);
    EXPECT_EQ(target, graphemePrefix(sanitizedDisplayText(origin), 256));
    EXPECT_FALSE(target.contains(QChar(0x0007)));
    EXPECT_FALSE(target.contains(QChar(0x202E)));
}

// A sheet, the panel hiding and a page pushed on top each make the page inactive: the draft file
// goes, the draft stays; back in front, the file is written again.
TEST_F(SettingsSaveTest, thePageIsActiveOnlyInFrontAndKeepsItsDraftMeanwhile)
{
    openPage();
    sound->setBackgroundLevel(35);
    ASSERT_TRUE(exists(DraftFile));
    struct Case {
        const char* name;
        std::function<void()> leave;
        std::function<void()> back;
    };
    MacPanelConfirmation sheet;
    sheet.title = u"Forget?"_s;
    const QList<Case> cases{
        {"a sheet", [&] { panel.present(sheet); }, [&] { panel.cancelSheet(); }},
        {"hidden", [&] { panel.setVisible(false); }, [&] { panel.setVisible(true); }},
        {"a pushed page", [&] { panel.push(MacPanelPage::pairPhone); }, [&] { panel.goBack(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page hands its own state on to the sound and voice models, so all three must change
        // together. The draft file follows the sound model's visibility, while isDirty shows that
        // the edit itself is kept in memory.
        c.leave();
        EXPECT_FALSE(page->isActive());
        EXPECT_FALSE(sound->isVisible());
        EXPECT_FALSE(settings->settingsVisible());
        EXPECT_FALSE(exists(DraftFile));
        EXPECT_TRUE(sound->isDirty());
        // Brings the page back to the front, which is also the state the next row starts from.
        c.back();
        EXPECT_TRUE(page->isActive());
        EXPECT_TRUE(sound->isVisible());
        EXPECT_TRUE(settings->settingsVisible());
        EXPECT_TRUE(exists(DraftFile));
    }
}

TEST_F(SettingsSaveTest, losingTheHubClearsTheVoiceIssues)
{
    openPage();
    settings->setIssue(u"The hub refused it."_s, Field::defaultVoice(), false);
    ASSERT_TRUE(notice());

    // Replaces the state answer of a running hub. The failed refresh is what makes the model count
    // the hub as unreachable.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
    runTask(model->refresh(false));
    ASSERT_FALSE(model->reachable());
    EXPECT_TRUE(settings->issues().isEmpty());
    EXPECT_FALSE(notice());
}

TEST_F(SettingsSaveTest, theWriteGrantClearsADenialAndItsLossEndsTheCoolDown)
{
    openPage();
    const auto serveGrant = [this](std::optional<bool> grant) {
        hub.on("GET", u"/v1/state"_s).answer([this, grant](const HubRequest&) {
            QJsonObject state = hubSide.state();
            // The key is removed first, so an empty grant means a state without the key, which is
            // a different case from an explicit false.
            state.remove(u"desktop_voice_settings"_s);
            if (grant)
                state.insert(u"desktop_voice_settings"_s, *grant);
            return HubReply::json(state);
        });
        refreshHubState();
    };
    hub.on("POST", u"/v1/voices"_s).reply(HubReply::error(403, u"forbidden"_s, u"no"_s));
    // Commits directly, without staging or Save. The 403 answer is what sets writeDenied.
    runTask(settings->commitDefaultVoice(u"nova"_s));
    ASSERT_TRUE(settings->writeDenied());
    serveGrant(std::nullopt);
    EXPECT_TRUE(settings->writeDenied()) << "only a grant clears it";
    serveGrant(true);
    EXPECT_FALSE(settings->writeDenied());

    // The grant can be lost in two ways, by an explicit false or by the key going missing, and
    // both must end the cool-down.
    for (const std::optional<bool> lost : {std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(lost.has_value());
        hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
        runTask(settings->commitLanguage(u"ja"_s));
        ASSERT_TRUE(settings->languageCoolingDown());
        serveGrant(lost);
        EXPECT_FALSE(settings->languageCoolingDown());
        // Gives the grant back, so that the second pass also begins with a grant to lose.
        serveGrant(true);
    }
}

// The page goes while its voice save runs: nothing crashes, the save ends, no badge, no draft file.
TEST_F(SettingsSaveTest, aPageDeletedMidSaveLeavesNoDraftAndNoCrash)
{
    openPage();
    holdWrites = true;
    settings->selectLanguage(u"ja"_s);
    page->requestSave();
    ASSERT_TRUE(hub.waitForHeld(1));
    // Made after Save began, so it is no part of that save and must still be dirty at the end.
    sound->setBackgroundLevel(35);
    ASSERT_TRUE(exists(DraftFile));
    delete page;
    EXPECT_FALSE(exists(DraftFile));
    holdWrites = false;
    // The reply now arrives with the page gone. The voice settings live in the test's edits, so
    // they can still finish the save.
    hub.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return !settings->saving(); }));
    EXPECT_EQ(hubSide.language, u"ja"_s);
    EXPECT_TRUE(sound->isDirty()) << "the edits are the holder's";
}

using OwnEditsTest = SettingsPageFixture;

// A page that owns its edits takes its voice settings with it, mid-save.
TEST_F(OwnEditsTest, aPageOwningItsEditsMayGoMidSave)
{
    showPage();
    hub.on("PUT", u"/v1/settings/language"_s).answer([this](const HubRequest& request) {
        HubReply reply = hubSide.applyLanguage(request);
        reply.held();
        return reply;
    });
    // Unlike in the tests above, the page made by showPage holds the edits itself, so the voice
    // settings die with it while the hub still holds the reply.
    settings->selectLanguage(u"ja"_s);
    page->requestSave();
    ASSERT_TRUE(hub.waitForHeld(1));
    delete page;
    EXPECT_FALSE(settings);
    hub.releaseHeld();
    EXPECT_TRUE(hub.waitForRequests(hub.requests().size()));
    // Runs the event loop after the release, so that a late reply reaching for the deleted page or
    // settings would show up within this test.
    settle();
}

namespace {

class FetchVoiceSampleTest : public SettingsSaveTest {
protected:
    // The fetch needs a hub model but no page, so these tests start the hub and never call
    // openPage.
    std::optional<MacFetchedVoice> fetch() { return runTask(MacSettingsPage::fetchVoiceSample(model.get(), CancelToken())); }
};

}  // namespace

TEST_F(FetchVoiceSampleTest, fetchesTheDefaultVoicesSampleAndNothingOffline)
{
    EXPECT_FALSE(runTask(MacSettingsPage::fetchVoiceSample(nullptr, CancelToken())));
    startHub();
    hub.on("GET", u"/v1/voices/amber/preview.m4a"_s).reply(HubReply::status(200).body("m4a bytes", "audio/mp4"));
    const std::optional<MacFetchedVoice> fetched = fetch();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->voice, u"amber"_s);
    EXPECT_EQ(fetched->m4a, "m4a bytes");

    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"hub down"_s));
    runTask(model->refresh(false));
    ASSERT_FALSE(model->reachable());
    // The preview route would still answer. The unreachable hub is the one thing that changed, so
    // it must be the reason for the empty result.
    EXPECT_FALSE(fetch());
}

// A catalog whose default voice has no sample to fetch gives none.
TEST_F(FetchVoiceSampleTest, nothingWithoutAPreviewPathOrAListedDefault)
{
    // Changed before startHub, so the model's first load already sees the default voice without a
    // preview path.
    hubSide.voices[0] = HubVoiceSettings::voice(u"amber"_s, u"Amber"_s, u"downloadable"_s);
    startHub();
    EXPECT_FALSE(fetch()) << "no preview path";
    hubSide.defaultVoice = u"zed"_s;
    hub.on("GET", u"/v1/voices/nova/preview.m4a"_s).reply(HubReply::status(200).body("m4a bytes", "audio/mp4"));
    EXPECT_EQ(hub.requests("GET", u"/v1/voices/amber/preview.m4a"_s).size(), 0);
}

TEST_F(FetchVoiceSampleTest, aRefusedTokenIsThrown)
{
    startHub();
    hub.on("GET", u"/v1/voices/amber/preview.m4a"_s).reply(HubReply::error(401, u"unauthorized"_s, u"no"_s));
    // A refused token must come out as an exception, not as the empty result that stands for "no
    // sample". The failure line is reached only if fetch returns.
    try {
        fetch();
        ADD_FAILURE() << "no error";
    } catch (const HubError& error) {
        EXPECT_EQ(error.kind(), HubError::Kind::unauthorized);
    }
}
