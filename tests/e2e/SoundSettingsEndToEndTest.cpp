// The background sound settings with the real objects, as the settings section will drive them:
// the demo hub's local speaker agent in a home of its own, the store found from that home's unit,
// the hub's voice preview fetched over HTTP, and the in-app preview heard on a sound server of the
// test's own. What a person looks at afterwards (the folder's listing, its files, both samples and
// the recording of the preview) is copied under the build folder (e2e-sound/).
#include "AppProcess.h"

#include "sound/MacSoundSettingsModel.h"
#include "sound/PreviewMusic.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"
#include "support/devhub/DevHubDemo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int SinkRate = 24000;  // the private sound server's sink, mono

// The hub's preview of a voice, fetched as the settings page fetches it; how it went in `outcome`.
QCoro::Task<std::optional<MacFetchedVoice>> fetchPreview(QUrl url, QByteArray authorization, QString* outcome,
                                                         CancelToken token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    token.throwIfCancelled();
    const QByteArray body = reply->readAll();
    *outcome = u"status %1, %2, %3"_s.arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                   .arg(QString::fromUtf8(body.first(std::min<qsizetype>(body.size(), 200))))
                   .arg(reply->errorString());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return MacFetchedVoice{u"Nova"_s, body};
}

// The first sample from `from` on louder than `level`; -1 when none is.
qsizetype firstLouder(const QList<qint16>& samples, int level, qsizetype from = 0)
{
    const auto found = std::find_if(samples.cbegin() + from, samples.cend(), [level](qint16 s) { return std::abs(s) > level; });
    return found == samples.cend() ? -1 : found - samples.cbegin();
}

// The permission bits of the entry itself.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The folder as `ls -la` would list it: type and mode in octal, size, name.
QString listing(const QString& folder)
{
    QString lines;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        lines += u"%1%2 %3 %4\n"_s.arg(entry.isDir() ? u"d"_s : u"-"_s)
                     .arg(QString::number(modeOf(entry.filePath()), 8))
                     .arg(entry.size())
                     .arg(entry.fileName());
    }
    return lines;
}

TEST(SoundSettingsEndToEnd, showEditPreviewInTheAppSaveAndHide)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    QTemporaryDir home;
    TestHub hub;
    const QString token = DesktopBootstrapFile::randomToken();
    const auto authorised = serveHubToToken(hub, token, demoHubState(), demoSessionCards());
    DevHubDemo::Options options;
    options.speakerHome = home.path();
    DevHubDemo demo(hub, authorised, options);
    ASSERT_TRUE(demo.failure().isEmpty()) << demo.failure().toStdString();
    const std::optional<MacSoundStore> located = MacSoundStore::locate(home.path());
    ASSERT_TRUE(located) << "the speaker unit names the demo root";
    const QDir root(located->root());
    // A loud voice: the agent's own gain raised to its end. The voice is limited below -1 dBFS, the
    // music under it is not, so their sum reaches full scale: the recording is kept to listen to.
    QFile local(root.filePath(u"config.local.json"_s));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(R"({"output_gain_db": 24})");
    local.close();

    MacSoundSettingsModel::Seams seams;
    seams.locate = [&home] { return MacSoundStore::locate(home.path()); };
    MacSoundSettingsModel model(std::move(seams));
    const QUrl preview = hub.baseUrl().resolved(QUrl(u"/v1/voices/nova/preview.m4a"_s));
    QString fetched = u"never fetched"_s;
    const QByteArray authorization = "Bearer " + token.toLatin1();
    model.install({[preview, authorization, &fetched](CancelToken cancel) {
        return fetchPreview(preview, authorization, &fetched, std::move(cancel));
    }});

    model.setVisible(true);
    ASSERT_TRUE(model.saved());
    model.setBackgroundLevel(20);
    model.setMuffle(75);
    ASSERT_TRUE(waitUntil([&] { return root.exists(u"sound-mix.draft.json"_s); })) << "the edit is offered as a draft";
    QFile draftFile(root.filePath(u"sound-mix.draft.json"_s));
    ASSERT_TRUE(draftFile.open(QIODevice::ReadOnly));
    const QByteArray draft = draftFile.readAll();

    ASSERT_TRUE(sound.startRecording());
    model.startPreview();
    ASSERT_TRUE(waitUntil([&] { return model.preview() == MacSoundSettingsModel::PreviewPhase::playing(true); }, 60s))
        << model.notice().value_or(u"no notice"_s).toStdString() << "; the preview's fetch: " << fetched.toStdString();
    const QList<qint16> heard = sound.recordedUntilHeard(16000, 1500ms);
    const qsizetype music = firstLouder(heard, 300);
    ASSERT_GE(music, 0) << "no music";
    const qsizetype voice = firstLouder(heard, 16000, music);
    ASSERT_GE(voice, 0) << "no voice";
    const double voiceAfter = double(voice - music) / SinkRate;
    EXPECT_GT(voiceAfter, 1.9) << "the voice starts 2 s after the music";
    EXPECT_LT(voiceAfter, 2.8);

    model.save();
    EXPECT_EQ(model.saveIssue(), std::nullopt);
    QFile mix(root.filePath(u"sound-mix.json"_s));
    ASSERT_TRUE(mix.open(QIODevice::ReadOnly));
    EXPECT_EQ(mix.readAll(), R"({"background_level":20,"muffle":75})");
    EXPECT_EQ(modeOf(mix.fileName()), mode_t(0600));
    model.setVisible(false);
    EXPECT_EQ(model.preview().kind, MacSoundSettingsModel::PreviewPhase::Kind::idle);

    const QStringList names = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_FALSE(names.contains(u"sound-mix.draft.json"_s));
    EXPECT_FALSE(names.contains(u"tap-preview.json"_s));
    for (const QString& name : names + QDir(root.filePath(u"sound-preview"_s)).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(name.startsWith(u'.')) << "left behind: " << name.toStdString();

    const QDir shots(QString::fromUtf8(CORVANE_E2E_SOUND_DIR));
    ASSERT_TRUE(shots.mkpath(u"."_s));
    QFile list(shots.filePath(u"listing.txt"_s));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((listing(root.path()) + u"sound-preview:\n"_s + listing(root.filePath(u"sound-preview"_s))).toUtf8());
    for (const QString& name : {u"sound-mix.json"_s, u"config.local.json"_s, u"sound-preview/background.wav"_s,
                                u"sound-preview/voice.wav"_s, u"sound-preview/voice.json"_s}) {
        const QString copy = shots.filePath(QFileInfo(name).fileName());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(root.filePath(name), copy)) << name.toStdString();
    }
    QFile draftCopy(shots.filePath(u"sound-mix.draft.json"_s));
    ASSERT_TRUE(draftCopy.open(QIODevice::WriteOnly));
    draftCopy.write(draft);
    std::vector<float> recording(heard.size());
    std::transform(heard.cbegin(), heard.cend(), recording.begin(), [](qint16 s) { return float(s) / 32768.0f; });
    QFile recorded(shots.filePath(u"heard.wav"_s));
    ASSERT_TRUE(recorded.open(QIODevice::WriteOnly));
    recorded.write(wavData({recording}, SinkRate));
}

}  // namespace
