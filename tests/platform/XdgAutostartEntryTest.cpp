/*
 * Checks the desktop entry that starts the program at login: what registering writes, how the
 * status is read back, and when either is refused. The fixture gives each test two fresh temporary
 * folders, one holding the configuration folder and one playing the system's temporary folder, so
 * the user's own autostart folder is not touched. Entries are also written and read behind the
 * class's back, so that its answers are compared with the file itself. Quoting is checked by a
 * round trip through execArguments.
 */
#include "platform/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Status = AutostartEntry::Status;

namespace {

// The arguments of an Exec value as a desktop reads them: the string's escapes undone, then the
// quoting, then %% as a plain %.
QStringList execArguments(const QString& value)
{
    // First the escapes of the string: \s becomes a space, and any other escaped character stands
    // for itself.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u's' ? u' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    // Then the quoting: a backslash escapes inside quotes only, and a space outside them ends an
    // argument. The value "/a\\"b" leaves the first pass as "/a\"b" and this one as /a"b.
    QStringList arguments;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == u'\\' && i + 1 < unescaped.size())
            current += unescaped[++i];
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u' ' && !quoted)
            arguments.append(std::exchange(current, QString()));
        else
            current += c;
    }
    // No space follows the last argument, so it is added here; an empty value thus gives one empty
    // argument.
    arguments.append(current);
    // Done last and per argument: 100%%u becomes 100%u.
    for (QString& argument : arguments)
        argument.replace(u"%%"_s, u"%"_s);
    return arguments;
}

// Both folders live as long as one test, so no entry carries over to the next.
class XdgAutostartEntryTest : public ::testing::Test {
protected:
    // The config folder is named but not created, which lets a test begin with no autostart folder
    // at all.
    XdgAutostartEntry entryFor(const QString& executable) const
    {
        return XdgAutostartEntry({home.filePath(u"config"_s), executable, temporary.path()});
    }
    XdgAutostartEntry entry() const { return entryFor(u"/opt/Corvane/CorvaneMac"_s); }
    QString autostart() const { return home.filePath(u"config/autostart"_s); }
    // Opening for writing truncates, so a table of cases can reuse the file. A failed assertion
    // here leaves this helper, not the calling test.
    void writeEntry(const QByteArray& text) const
    {
        ASSERT_TRUE(QDir().mkpath(autostart()));
        QFile file(autostart() + u"/corvane.desktop"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing file and an empty one both give an empty array.
    QByteArray written() const
    {
        QFile file(autostart() + u"/corvane.desktop"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden names are listed too, so a leftover temporary file with a leading dot would show.
    QStringList folderEntries() const
    {
        return QDir(autostart()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir home;
    QTemporaryDir temporary;
};

TEST_F(XdgAutostartEntryTest, registersAnEntryThatStartsThisProgramAndRemovesIt)
{
    XdgAutostartEntry autostartEntry = entry();
    EXPECT_EQ(autostartEntry.status(), Status::notRegistered) << "no folder yet";
    ASSERT_TRUE(autostartEntry.registerEntry());
    EXPECT_EQ(written(), "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/opt/Corvane/CorvaneMac\"\n");
    EXPECT_EQ(autostartEntry.status(), Status::enabled);
    EXPECT_EQ(folderEntries(), QStringList{u"corvane.desktop"_s}) << "no temporary file is left";

    ASSERT_TRUE(autostartEntry.unregisterEntry());
    EXPECT_EQ(autostartEntry.status(), Status::notRegistered);
    EXPECT_TRUE(autostartEntry.unregisterEntry()) << "an entry already gone counts as removed";
    EXPECT_TRUE(entryFor(u"/opt/c"_s).unregisterEntry()) << "so does a folder that was never made";
}

TEST_F(XdgAutostartEntryTest, quotesThePathSoTheDesktopStartsExactlyIt)
{
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"space", u"/home/a b/Corvane Mac"_s},
        {"doubleQuote", u"/home/a\"b/CorvaneMac"_s},
        {"backslash", u"/home/a\\b/CorvaneMac"_s},
        {"percent", u"/home/100%u/CorvaneMac"_s},
        {"dollar", u"/home/$HOME/CorvaneMac"_s},
        {"backtick", u"/home/`id`/CorvaneMac"_s},
        {"everything", u"/x y/\"\\%$`'/C"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XdgAutostartEntry autostartEntry = entryFor(c.path);
        ASSERT_TRUE(autostartEntry.registerEntry());
        const QString text = QString::fromUtf8(written());
        // The leading newline keeps a key that merely ends in Exec from matching. The pattern is 6
        // characters long, so the value starts at exec + 6 and runs to the next newline.
        const qsizetype exec = text.indexOf(u"\nExec="_s);
        ASSERT_GE(exec, 0);
        const QString value = text.mid(exec + 6).section(u'\n', 0, 0);
        // Exactly one argument must come back: an unquoted space would split the path in two.
        EXPECT_EQ(execArguments(value), QStringList{c.path}) << value.toStdString();
    }
    // Fixed texts pin the written form itself, which the round trip alone does not. In the second,
    // the quote gets a backslash for the quoting, and the string's escaping then doubles that
    // backslash.
    EXPECT_EQ(XdgAutostartEntry::execArgument(u"/a b/c%d"_s), u"\"/a b/c%%d\""_s);
    EXPECT_EQ(XdgAutostartEntry::execArgument(u"/a\"b"_s), u"\"/a\\\\\"b\""_s);
    EXPECT_EQ(XdgAutostartEntry::entryText(u"/a\nb"_s), std::nullopt) << "no Exec line can carry a newline";
}

TEST_F(XdgAutostartEntryTest, readsTheEntryAsTheDesktopDoes)
{
    struct Case {
        const char* name;
        QByteArray text;
        Status expected;
    };
    // Just Hidden=true in the main group turns an entry off, with or without spaces around the
    // equals sign. An empty file still counts as enabled, because it is there.
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=/x\n", Status::enabled},
        {"hidden", "[Desktop Entry]\nType=Application\nHidden=true\n", Status::notRegistered},
        {"hiddenWithSpaces", "[Desktop Entry]\nHidden = true\n", Status::notRegistered},
        {"hiddenFalse", "[Desktop Entry]\nHidden=false\n", Status::enabled},
        {"hiddenInAnotherGroup", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n", Status::enabled},
        {"empty", "", Status::enabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeEntry(c.text);
        EXPECT_EQ(entry().status(), c.expected);
    }
}

TEST_F(XdgAutostartEntryTest, anEntryThatCannotBeReadIsUnavailable)
{
    ASSERT_TRUE(QDir().mkpath(autostart() + u"/corvane.desktop"_s));
    EXPECT_EQ(entry().status(), Status::unavailable) << "a folder in its place";
    ASSERT_TRUE(QDir(autostart()).rmdir(u"corvane.desktop"_s));
    // The folder has to go before a plain file can take its name.
    ASSERT_TRUE(QDir(autostart()).removeRecursively());
    QFile blocker(autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(entry().status(), Status::unavailable) << "a file where the autostart folder should be";
    XdgAutostartEntry autostartEntry = entry();
    EXPECT_FALSE(autostartEntry.registerEntry());
}

TEST_F(XdgAutostartEntryTest, aReadOnlyFolderRefusesTheEntryAndKeepsNoTemporaryFile)
{
    ASSERT_TRUE(QDir().mkpath(autostart()));
    // Mode 0500 allows listing and entering the folder but no creating or deleting in it. The test
    // needs an ordinary user, since root is not bound by mode bits.
    ASSERT_EQ(::chmod(QFile::encodeName(autostart()).constData(), 0500), 0);
    XdgAutostartEntry autostartEntry = entry();
    EXPECT_FALSE(autostartEntry.registerEntry());
    EXPECT_EQ(autostartEntry.status(), Status::notRegistered);
    EXPECT_TRUE(folderEntries().isEmpty());

    ASSERT_EQ(::chmod(QFile::encodeName(autostart()).constData(), 0700), 0);
    EXPECT_TRUE(autostartEntry.registerEntry()) << "a later try succeeds";
    EXPECT_EQ(autostartEntry.status(), Status::enabled);
    ASSERT_EQ(::chmod(QFile::encodeName(autostart()).constData(), 0500), 0);
    // Deleting needs write access to the folder, not to the file, so the entry stays and still
    // counts as enabled.
    EXPECT_FALSE(autostartEntry.unregisterEntry());
    EXPECT_EQ(autostartEntry.status(), Status::enabled);
    ::chmod(QFile::encodeName(autostart()).constData(), 0700);
}

TEST_F(XdgAutostartEntryTest, aProgramWithoutAPathOrInTheTemporaryFolderIsNotFound)
{
    // The program need not exist: the path alone decides, and nothing may be written for it.
    for (const QString& executable : {QString(), temporary.filePath(u"run/CorvaneMac"_s)}) {
        SCOPED_TRACE(executable.toStdString());
        XdgAutostartEntry autostartEntry = entryFor(executable);
        EXPECT_EQ(autostartEntry.status(), Status::notFound);
        EXPECT_FALSE(autostartEntry.registerEntry());
        EXPECT_TRUE(written().isEmpty());
    }
    // Comparing the bare start of the string would take this sibling for the temporary folder
    // itself; the match has to end at a path separator.
    EXPECT_EQ(entryFor(temporary.path() + u"-other/CorvaneMac"_s).status(), Status::notRegistered)
        << "a folder whose name only starts like it";
}

TEST_F(XdgAutostartEntryTest, standardPathsFollowTheConfigurationFolder)
{
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // The variable is read anew on each call, so the change below shows without a restart.
    EXPECT_EQ(XdgAutostartEntry::standardPaths().configHome, home.path());
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(XdgAutostartEntry::standardPaths().configHome, QDir::homePath() + u"/.config"_s) << "a relative one is ignored";
    qputenv("XDG_CONFIG_HOME", before);
}

}  // namespace
