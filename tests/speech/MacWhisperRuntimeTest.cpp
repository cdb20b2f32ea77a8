/*
 * Checks how a speech program is picked from a list of folders: which folder and name win, which
 * folders are searched by default, and which files are passed over for their permissions, kind or
 * owner. Each test that needs programs installs fakes through a FakeWhisperRuntime of its own and
 * then asks MacWhisperRuntime about the resulting paths.
 */
#include "speech/MacWhisperRuntime.h"

#include "FakeWhisperRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;

TEST(MacWhisperRuntime, theFolderOrderWinsThenTheNameOrder)
{
    const FakeWhisperRuntime runtime;
    const QString ownCpp = runtime.install(u"whisper-cpp"_s, {}, u"own"_s);
    const QString laterCli = runtime.install(u"whisper-cli"_s, {}, u"later"_s);
    // The first folder gets no program, so the search has to go on past a folder without a match.
    const QStringList folders{runtime.folder(u"empty"_s), runtime.folder(u"own"_s), runtime.folder(u"later"_s)};
    EXPECT_EQ(MacWhisperRuntime::find(folders, MacWhisperRuntime::OneShotNames), ownCpp)
        << "a later name in an earlier folder wins";

    // Now one folder holds both names and the answer moves from whisper-cpp to whisper-cli, so the
    // order of OneShotNames decides there, not the order of installing.
    const QString ownCli = runtime.install(u"whisper-cli"_s, {}, u"own"_s);
    EXPECT_EQ(MacWhisperRuntime::find(folders, MacWhisperRuntime::OneShotNames), ownCli) << "within one folder";
    EXPECT_EQ(MacWhisperRuntime::find(folders, MacWhisperRuntime::ServerNames), std::nullopt);
    EXPECT_EQ(MacWhisperRuntime::find({}, MacWhisperRuntime::OneShotNames), std::nullopt);
    Q_UNUSED(laterCli);
}

TEST(MacWhisperRuntime, theDefaultFoldersAreTheAppsOwnTheUsersAndTheSystems)
{
    const QStringList folders = MacWhisperRuntime::defaultFolders();
    ASSERT_EQ(folders.size(), 4);
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath());
    // Only the end is compared, since the start of this path differs from user to user.
    EXPECT_TRUE(folders[1].endsWith(u"/Corvane/bin"_s));
    EXPECT_EQ(folders[2], u"/usr/local/bin"_s);
    EXPECT_EQ(folders[3], u"/usr/bin"_s);
}

// Anyone who could replace the program could hear the user and write their messages.
TEST(MacWhisperRuntime, onlyRegularExecutablesNobodyElseMayChangeAreRun)
{
    const FakeWhisperRuntime runtime;
    using P = QFile::Permission;
    struct Case {
        const char* name;
        QFile::Permissions permissions;
        bool trusted;
    };
    // The two write cases add a single bit to the accepted Executable set, so a refusal can come
    // from that bit alone.
    const Case cases[] = {
        {"ownedAndClosed", FakeWhisperRuntime::Executable, true},
        {"ownerOnly", P::ReadOwner | P::WriteOwner | P::ExeOwner, true},
        {"groupMayWrite", FakeWhisperRuntime::Executable | P::WriteGroup, false},
        {"othersMayWrite", FakeWhisperRuntime::Executable | P::WriteOther, false},
        {"notExecutable", P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case leaves find() one candidate, so a refused file has to give no
        // result at all.
        const QString program = runtime.install(u"whisper-cli"_s, {}, QString::fromLatin1(c.name), c.permissions);
        EXPECT_EQ(MacWhisperRuntime::isTrustedProgram(program), c.trusted);
        EXPECT_EQ(
            MacWhisperRuntime::find({runtime.folder(QString::fromLatin1(c.name))}, MacWhisperRuntime::OneShotNames)
                .has_value(),
            c.trusted);
    }

    const QString folder = runtime.folder(u"odd"_s);
    // Folders usually carry execute bits too, so a look at permissions alone would not tell them
    // from programs.
    ASSERT_TRUE(QDir(folder).mkdir(u"whisper-cli"_s));
    EXPECT_FALSE(MacWhisperRuntime::isTrustedProgram(folder + u"/whisper-cli"_s)) << "a folder";
    const QString linked = runtime.install(u"whisper-cli"_s, {}, u"target"_s);
    ASSERT_TRUE(QFile::link(linked, folder + u"/whisper-cpp"_s));
    EXPECT_TRUE(MacWhisperRuntime::isTrustedProgram(folder + u"/whisper-cpp"_s)) << "a link to a trusted program";
}

TEST(MacWhisperRuntime, aProgramOfAnotherUserIsSkipped)
{
    const FakeWhisperRuntime runtime;
    const QString program = runtime.install(u"whisper-cli"_s);
    constexpr uid_t nobody = 65534;
    if (::chown(QFile::encodeName(program).constData(), nobody, nobody) != 0)
        GTEST_SKIP() << "only the superuser can give a file away";
    EXPECT_FALSE(MacWhisperRuntime::isTrustedProgram(program));
}
