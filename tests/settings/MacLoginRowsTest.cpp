/*
 * Checks the row that opens the application at login, mostly against a real autostart file in a
 * temporary configuration folder. Flipping the switch stages a choice in the shared edits, and
 * applyLoginEdit() carries it out; until then the file and the detail text keep the old state. A
 * successful save clears the staged choice, and a failed one keeps it for the next try. The entry
 * can also change outside the application, so its status is read again when the application
 * becomes active.
 */
#include "settings/MacLoginRows.h"

#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/XdgAutostartEntry.h"
#include "settings/MacSettingsEdits.h"
#include "support/FakeAutostartEntry.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Status = AutostartEntry::Status;

namespace {

// The rows over the real autostart entry in a configuration folder of the test's own.
class MacLoginRowsTest : public ::testing::Test {
protected:
    QString autostart() const { return config.filePath(u"autostart"_s); }
    QString entryFile() const { return autostart() + u"/corvane.desktop"_s; }
    // Hidden files are listed too, so that a temporary file with a leading dot left by a failed
    // save would be noticed.
    QStringList autostartEntries() const
    {
        return QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void setFolderMode(mode_t mode) const
    {
        ASSERT_EQ(::chmod(QFile::encodeName(autostart()).constData(), mode), 0);
    }

    QTemporaryDir config;
    QTemporaryDir temporary;
    // The program lies outside the temporary folder given as the third path, which is what makes
    // opening at login available. Its path contains a space on purpose of realism, as installed
    // folders may.
    XdgAutostartEntry entry{{config.path(), u"/opt/Corvane Apps/CorvaneMac"_s, temporary.path()}};
    MacSettingsEdits edits{nullptr};
    MacLoginRows rows{entry, &edits};
};

TEST_F(MacLoginRowsTest, tickingStagesTheChoiceAndSaveWritesTheEntry)
{
    EXPECT_EQ(rows.loginStatus(), Status::notRegistered);
    EXPECT_FALSE(rows.loginSwitch()->isOn());
    EXPECT_EQ(rows.detail()->text(), u"Corvane stays closed when you sign in."_s);

    rows.loginSwitch()->flip();
    EXPECT_EQ(edits.loginEdit(), true);
    EXPECT_TRUE(rows.loginSwitch()->isOn());
    EXPECT_EQ(rows.detail()->text(), u"Corvane stays closed when you sign in."_s) << "the entry's status, not the choice";
    EXPECT_FALSE(QFile::exists(entryFile())) << "nothing until Save";

    // An empty result means success; a failed save returns the message to show instead.
    EXPECT_EQ(rows.applyLoginEdit(), std::nullopt);
    EXPECT_TRUE(QFile::exists(entryFile()));
    EXPECT_EQ(rows.loginStatus(), Status::enabled);
    EXPECT_EQ(edits.loginEdit(), std::nullopt);
    EXPECT_TRUE(rows.loginSwitch()->isOn());
    EXPECT_EQ(rows.detail()->text(), u"Corvane will open when you sign in."_s);

    rows.loginSwitch()->flip();
    EXPECT_EQ(edits.loginEdit(), false);
    EXPECT_EQ(rows.applyLoginEdit(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entryFile()));
    EXPECT_FALSE(rows.loginSwitch()->isOn());
}

TEST_F(MacLoginRowsTest, tickAndUntickStagesNothingAndSaveLeavesTheEntryAlone)
{
    // The second flip brings the switch back to the entry's own state, so the edit becomes empty
    // instead of a staged false, and the save has nothing to carry out.
    rows.loginSwitch()->flip();
    rows.loginSwitch()->flip();
    EXPECT_EQ(edits.loginEdit(), std::nullopt);
    EXPECT_EQ(rows.applyLoginEdit(), std::nullopt);
    EXPECT_FALSE(QDir(autostart()).exists()) << "not even the folder was made";
}

TEST_F(MacLoginRowsTest, aReadOnlyFolderFailsTheSaveKeepsTheBoxTickedAndTheNextSaveRetries)
{
    ASSERT_TRUE(QDir().mkpath(autostart()));
    // Mode 0500 lets the folder be entered and listed but not written, so the entry cannot be
    // created while its status can still be read.
    setFolderMode(0500);
    rows.loginSwitch()->flip();
    EXPECT_EQ(rows.applyLoginEdit(), u"Couldn’t change whether Corvane opens at login."_s);
    EXPECT_EQ(edits.loginEdit(), true) << "still staged";
    EXPECT_TRUE(rows.loginSwitch()->isOn());
    EXPECT_EQ(rows.detail()->text(), u"Corvane stays closed when you sign in."_s);
    EXPECT_TRUE(autostartEntries().isEmpty()) << "no temporary file is left";

    setFolderMode(0700);
    // No flip comes before this save: it succeeds with the choice that the failed one left staged.
    EXPECT_EQ(rows.applyLoginEdit(), std::nullopt);
    EXPECT_EQ(rows.loginStatus(), Status::enabled);
    EXPECT_EQ(autostartEntries(), QStringList{u"corvane.desktop"_s});
}

TEST_F(MacLoginRowsTest, followsTheEntryAsTheDesktopLeftIt)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file;  // none: a folder in its place
        Status status;
        bool on;
        QString detail;
    };
    // The file's presence alone does not decide: one with Hidden=true counts as not registered. A
    // folder in the file's place cannot be read, so the status is unavailable, which turns the
    // switch off but does not hide it.
    const Case cases[] = {
        {"written", "[Desktop Entry]\nType=Application\n", Status::enabled, true, u"Corvane will open when you sign in."_s},
        {"hidden", "[Desktop Entry]\nHidden=true\n", Status::notRegistered, false,
         u"Corvane stays closed when you sign in."_s},
        {"unreadable", std::nullopt, Status::unavailable, false, u"Login item status is unavailable."_s},
    };
    ASSERT_TRUE(QDir().mkpath(autostart()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The turn before may have left a file or a folder under this name. remove() deals with
        // the file and rmdir() with the folder, and the one that does not apply simply fails.
        QFile::remove(entryFile());
        QDir(autostart()).rmdir(u"corvane.desktop"_s);
        if (c.file) {
            // The file is closed at the end of this block, which flushes the text to disk before
            // the rows read it.
            QFile file(entryFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        } else {
            ASSERT_TRUE(QDir().mkpath(entryFile()));
        }
        // Changed elsewhere: the rows see it when the application becomes active again.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(rows.loginStatus(), c.status);
        EXPECT_EQ(rows.loginSwitch()->isOn(), c.on);
        EXPECT_EQ(rows.detail()->text(), c.detail);
        EXPECT_FALSE(rows.loginSwitch()->isHidden());
    }
}

TEST(MacLoginRows, aProgramInTheTemporaryFolderShowsAnUnavailableRow)
{
    QTemporaryDir config;
    QTemporaryDir temporary;
    // Here the program's path is inside the temporary folder, so the status is notFound and a
    // separate row replaces the switch, unlike the unavailable status, which keeps the switch in
    // view.
    XdgAutostartEntry entry{{config.path(), temporary.filePath(u"CorvaneMac"_s), temporary.path()}};
    MacSettingsEdits edits{nullptr};
    MacLoginRows rows{entry, &edits};
    EXPECT_EQ(rows.loginStatus(), Status::notFound);
    EXPECT_TRUE(rows.loginSwitch()->isHidden());
    EXPECT_FALSE(rows.unavailableRow()->isHidden());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows.unavailableRow())->text(QAccessible::Name),
              u"Open at login, Unavailable"_s);
    EXPECT_EQ(rows.detail()->text(), u"Install Corvane outside the temporary folder to open at login."_s);
}

TEST(MacLoginRows, readsTheStatusAgainWhenTheApplicationBecomesActive)
{
    FakeAutostartEntry entry;
    MacSettingsEdits edits{nullptr};
    MacLoginRows rows{entry, &edits};
    EXPECT_FALSE(rows.loginSwitch()->isOn());
    // Set directly on the entry, with no call through the rows, so they can learn of it only by
    // reading the status again.
    entry.current = Status::enabled;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(rows.loginSwitch()->isOn()) << "only becoming active reads it";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(rows.loginSwitch()->isOn()) << "changed elsewhere meanwhile";

    // Staged off, then the entry fails to go: the choice stays for the next Save.
    rows.loginSwitch()->flip();
    entry.fails = true;
    EXPECT_TRUE(rows.applyLoginEdit().has_value());
    // The switch shows the staged choice, not the entry, which is still enabled after the failure.
    EXPECT_FALSE(rows.loginSwitch()->isOn());
    entry.fails = false;
    EXPECT_EQ(rows.applyLoginEdit(), std::nullopt);
    // Both saves asked the entry to turn off, the failed one and the retry. Enabling is absent
    // from the list because the status was set directly.
    EXPECT_EQ(entry.calls, (QList<bool>{false, false}));
}

}  // namespace
