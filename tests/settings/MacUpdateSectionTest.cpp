/*
 * Checks the update section against a real UpdateAvailability whose answers come from a fake feed.
 * A test builds a checker, puts a section over it and then moves the checker through its states,
 * while the section has to follow with its text, glyph, buttons and self-update controls. Checks
 * run asynchronously, so a test waits for a call to reach the feed before it answers it. The
 * automatic switch works on a staged choice kept in the fixture, apart from the saved one in the
 * defaults. The section must be built after its checker, as it takes a pointer to it.
 */
#include "settings/MacUpdateSection.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/UserDefaults.h"
#include "settings/MacSelfUpdateControls.h"
#include "settings/MacSettingsSection.h"
#include "settings/detail/MacUpdateStatusRow.h"
#include "support/FakeUpdateFeed.h"
#include "support/ManualClock.h"
#include "threadlist/ThreadViewLooks.h"
#include "update/MacSelfUpdater.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Glyph = MacUpdateStatusRow::Glyph;

namespace {

// The last number is the build, so this reads as 0.1.0 (7) in the section.
const ReleaseVersion Installed{0, 1, 0, 7};

// Builds equal content on each call, so a test can put one package into the feed and compare the
// offer with another.
UpdatePackage package()
{
    return {QUrl(u"https://download.example/downloads/linux/CorvaneMac-0.2.0.zip"_s), QString(64, u'b'), 10, {}};
}

class MacUpdateSectionTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    FakeUpdateFeed feed;
    // No value means that nothing is staged; true or false is a choice that differs from the saved
    // one.
    std::optional<bool> staged;
    QList<QUrl> opened;
    QWidget host;

    // Passing nullopt plays an application that does not know its own version. The checker uses
    // the fixture's defaults and feed, so what one checker stores is there for the next one in the
    // same test.
    std::unique_ptr<UpdateAvailability> checker(std::optional<ReleaseVersion> local = Installed)
    {
        return std::make_unique<UpdateAvailability>(
            defaults, clock, UpdateAvailability::Setup{local, ApplicationPlatform, QUrl(u"https://x/"_s), feed.fetcher()});
    }

    // The host owns the section and the layout. A widget takes just one layout, so both must be
    // deleted before a second call in the same test.
    MacUpdateSection* section(UpdateAvailability& updates, MacSelfUpdater* installer = nullptr)
    {
        // The pair of callbacks reads and writes the staged choice; the last one records an
        // address instead of opening a browser.
        auto* made = new MacUpdateSection(&updates, installer, {[this] { return staged; }, [this](std::optional<bool> s) { staged = s; }},
                                          [this](const QUrl& url) { opened.append(url); });
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(made);
        host.show();
        return made;
    }

    // Looks at the widget and its parents below the window, so the answer does not depend on the
    // window being on screen.
    static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
    static QString accessibleName(QWidget* widget)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }
};

TEST_F(MacUpdateSectionTest, showsEachStateOfTheCheck)
{
    const QString laterText = u"Version 0.2.0 (1) is available. You chose Later for this version."_s;
    struct Case {
        const char* name;
        std::function<void(UpdateAvailability&, FakeUpdateFeed&)> reach;
        bool installer;
        Glyph glyph;
        QString status;
        bool available;
        bool install;
        bool later;
        bool checkEnabled;
    };
    // Makes a step that brings a check to its end with the given result. The result is captured by
    // value, because the step runs later, in the loop.
    const auto settle = [](UpdateFeedResult result) {
        return [result](UpdateAvailability& updates, FakeUpdateFeed& feed) { ASSERT_TRUE(feed.settle(updates, true, result)); };
    };
    // The same newer release with and without a package, which decides whether the application can
    // install it by itself.
    const UpdateFeedResult withPackage = UpdateFeedResult::listedAs({0, 2, 0, 1}, package());
    const UpdateFeedResult withoutPackage = UpdateFeedResult::listedAs({0, 2, 0, 1}, std::nullopt);
    const Case cases[] = {
        {"idle", [](UpdateAvailability&, FakeUpdateFeed&) {}, false, Glyph::none,
         u"Check for a newer version at any time."_s, false, false, false, true},
        {"checking", [](UpdateAvailability& updates, FakeUpdateFeed&) { updates.check(true); }, false, Glyph::progress,
         u"Checking for updates…"_s, false, false, false, false},
        {"availableWithPackage", settle(withPackage), false, Glyph::dot, u"Version 0.2.0 (1) is available."_s, true, true, true, true},
        {"availableWithoutPackage", settle(withoutPackage), true, Glyph::dot, u"Version 0.2.0 (1) is available."_s, true, true,
         true, true},
        {"availableWithInstaller", settle(withPackage), true, Glyph::dot, u"Version 0.2.0 (1) is available."_s, true, false,
         true, true},
        {"afterLater",
         [&](UpdateAvailability& updates, FakeUpdateFeed& feed) {
             settle(withPackage)(updates, feed);
             updates.chooseLater();
         },
         false, Glyph::dot, laterText, true, true, false, true},
        {"failed",
         [](UpdateAvailability& updates, FakeUpdateFeed& feed) {
             // The feed is shared by all cases and keeps its earlier calls, so the count before
             // the check is the index of the new call: after 5 calls the next has index 5. It must
             // have arrived before it can be made to fail.
             const std::size_t call = feed.calls().size();
             updates.check(true);
             ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == call + 1; }));
             feed.fail(call, UpdateFeedError(UpdateFeedError::Kind::offline));
             // The error reaches the checker later, so the step ends only when its task is gone
             // and the failed state is in place.
             ASSERT_TRUE(waitUntil([&] { return !updates.hasTask(); }));
         },
         false, Glyph::none, u"Couldn’t reach the update information. Corvane keeps working as usual."_s, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults last through all the passes, so a Later stored by one case would otherwise
        // change the text of the next available release.
        defaults.remove(UpdateAvailability::LaterKey);
        const std::unique_ptr<UpdateAvailability> updates = checker();
        MacSelfUpdater installer;
        MacUpdateSection* shownSection = section(*updates, c.installer ? &installer : nullptr);
        // Runs after the section was built, so the section has to follow each change and cannot
        // get by with reading the state once.
        c.reach(*updates, feed);
        EXPECT_EQ(shownSection->installedLine()->text(), u"Corvane 0.1.0 (7)"_s);
        EXPECT_EQ(shownSection->statusRow()->glyph(), c.glyph);
        EXPECT_EQ(shownSection->statusRow()->label()->text(), c.status);
        EXPECT_EQ(accessibleName(shownSection->statusRow()), c.status) << "one element, read by its text";
        // The colour follows availability too: full ink for a release on offer, the secondary ink
        // for all other states.
        EXPECT_EQ(shownSection->statusRow()->label()->colour().light,
                  (c.available ? MacPalette::ink : MacPalette::inkSecondary).light);
        EXPECT_EQ(shown(shownSection->availableBlock()), c.available);
        EXPECT_EQ(shown(shownSection->notesButton()), c.available);
        EXPECT_EQ(shown(shownSection->installButton()), c.install);
        EXPECT_EQ(shown(shownSection->laterButton()), c.later);
        EXPECT_EQ(shownSection->checkButton()->isEnabled(), c.checkEnabled);
        // The controls need three things: an installer, an available release and a package. The
        // table has no column for the package, so the one case that has an installer but lacks a
        // package is picked out by its name.
        const bool controls = c.installer && c.available && std::string_view(c.name) != "availableWithoutPackage";
        EXPECT_EQ(shownSection->showsSelfUpdateControls(), controls);
        EXPECT_EQ(shownSection->selfUpdateControls() && shown(shownSection->selfUpdateControls()), controls);
        if (controls) {
            EXPECT_EQ(shownSection->selfUpdateControls()->offer().package, package());
            EXPECT_EQ(shownSection->selfUpdateControls()->offer().release, (ReleaseVersion{0, 2, 0, 1}));
            EXPECT_EQ(shownSection->selfUpdateControls()->offer().current, Installed);
        }
        // The section goes before the checker and installer it points to, which end with this
        // pass. The layout is deleted as well, so that the next call of section can install its
        // own.
        updates->cancelCheck();
        delete shownSection;
        delete host.layout();
    }
}

TEST_F(MacUpdateSectionTest, itsButtonsCheckPutOffAndOpenTheDownloadsPage)
{
    const std::unique_ptr<UpdateAvailability> updates = checker();
    MacUpdateSection* shownSection = section(*updates);
    shownSection->checkButton()->click();
    // The click returns before the feed is called, and answer(0) needs that first call to exist.
    ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == 1; }));
    EXPECT_EQ(updates->status(), UpdateAvailability::Status::checking);
    feed.answer(0, UpdateFeedResult::listedAs({0, 2, 0, 1}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return updates->status() == UpdateAvailability::Status::available; }));

    shownSection->notesButton()->click();
    shownSection->installButton()->click();
    const QUrl page = downloadsPage(ApplicationPlatform);
    // The release has no package and there is no installer, so the install button leads to the
    // same page as the notes button, and the page is recorded twice.
    EXPECT_EQ(opened, (QList<QUrl>{page, page}));
    EXPECT_TRUE(page.toString().endsWith(u"/downloads/linux/"_s));
    shownSection->laterButton()->click();
    // The choice is stored as version and build, so 0.2.0 (1) becomes 0.2.0+1.
    EXPECT_EQ(updates->later(), u"0.2.0+1"_s);
    EXPECT_FALSE(shown(shownSection->laterButton()));
}

TEST_F(MacUpdateSectionTest, anUnknownVersionSaysSoAndItsCheckFailsToRead)
{
    const std::unique_ptr<UpdateAvailability> updates = checker(std::nullopt);
    MacUpdateSection* shownSection = section(*updates);
    EXPECT_EQ(shownSection->installedLine()->text(), u"This version is unknown."_s);
    shownSection->checkButton()->click();
    EXPECT_EQ(shownSection->statusRow()->label()->text(),
              u"Couldn’t read the update information. Corvane keeps working as usual."_s);
    EXPECT_EQ(shownSection->statusRow()->glyph(), Glyph::none);
    // Without an installed version the check fails at once, before any request; that is why the
    // text above can be read without waiting.
    EXPECT_TRUE(feed.calls().empty());
}

TEST_F(MacUpdateSectionTest, theAutomaticSwitchStagesOnlyAChange)
{
    const std::unique_ptr<UpdateAvailability> updates = checker();
    MacUpdateSection* shownSection = section(*updates);
    EXPECT_FALSE(shownSection->automaticIsOn());
    shownSection->automaticSwitch()->flip();
    // The saved choice is off, so on is a change and gets staged.
    EXPECT_EQ(staged, true);
    EXPECT_TRUE(shownSection->automaticSwitch()->isOn());
    shownSection->automaticSwitch()->flip();
    EXPECT_EQ(staged, std::nullopt) << "back to the saved choice: nothing staged";
    EXPECT_FALSE(shownSection->automaticSwitch()->isOn());
    EXPECT_FALSE(updates->automatic());
    // Flipping the switch touches the staged choice alone; the key is not even written to the
    // defaults.
    EXPECT_FALSE(defaults.contains(UpdateAvailability::AutomaticKey));

    updates->setAutomatic(true);
    EXPECT_TRUE(shownSection->automaticSwitch()->isOn()) << "follows the saved choice";
    // The saved choice is on by now, so off is the change and is staged as false. Earlier, with
    // off saved, turning the switch off staged nothing.
    shownSection->setAutomaticIsOn(false);
    EXPECT_EQ(staged, false);
}

TEST_F(MacUpdateSectionTest, hidingTheSectionCancelsARunningCheckAndRestoresItsDate)
{
    const QDateTime before = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    defaults.setDateTime(UpdateAvailability::LastCheckKey, before);
    const std::unique_ptr<UpdateAvailability> updates = checker();
    section(*updates);
    updates->check(true);
    // The section is hidden along with its parent, which is enough to cancel the check.
    host.hide();
    EXPECT_EQ(updates->status(), UpdateAvailability::Status::idle);
    // A check that did not finish must not count as the last one, so the date from before it has
    // to be back in the defaults.
    EXPECT_EQ(defaults.dateTimeValue(UpdateAvailability::LastCheckKey).valueOr({}), before);

    host.show();
    EXPECT_EQ(updates->status(), UpdateAvailability::Status::idle) << "showing starts nothing";
    // This check is finished before the host is hidden again, and a feed that lists no release
    // leaves the status at current.
    ASSERT_TRUE(feed.settle(*updates, true, UpdateFeedResult::unlisted()));
    host.hide();
    EXPECT_EQ(updates->status(), UpdateAvailability::Status::current) << "only a running check is cancelled";
}

TEST_F(MacUpdateSectionTest, rendersAnAvailableReleaseInEveryLook)
{
    const std::unique_ptr<UpdateAvailability> updates = checker();
    MacEnvironment::write<MacLowResourceKey>(&host, true);
    // The panel's width at UI scale 1.35, and room below for the section's every line at that
    // scale; each picture ends below the section as that look lays it out.
    host.setFixedSize(480, 640);
    auto* layout = new QVBoxLayout(&host);
    // The callbacks stay empty, as this test presses no button.
    auto* shownSection = new MacUpdateSection(updates.get(), nullptr, {}, {});
    auto* about = new MacSettingsSection(u"About"_s, shownSection);
    layout->addWidget(about);
    // Takes the rest of the fixed height, so the card keeps its own height and its bottom edge can
    // be used for the cut.
    layout->addStretch(1);
    host.show();
    ASSERT_TRUE(feed.settle(*updates, true, UpdateFeedResult::listedAs({0, 2, 0, 1}, package())));
    // The last argument is worked out for a look once it is laid out, since the height of the
    // section changes with the look.
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"update-available"_s, MacPalette::surface, [&] {
        const int bottom = about->geometry().bottom() + 12;
        EXPECT_LE(bottom, host.height()) << "the host cuts the section";
        // heightForWidth gives the height the wrapped text needs at the present width; with less,
        // lines would be cut off.
        EXPECT_GE(shownSection->height(), shownSection->heightForWidth(shownSection->width()))
            << "the section is squeezed inside its card";
        // Keeps the picture inside the host: for a bottom of 700 in a host 640 high, the height is
        // 640 and the check above reports the cut.
        return QRect(0, 0, host.width(), std::min(host.height(), bottom));
    });
}

}  // namespace
