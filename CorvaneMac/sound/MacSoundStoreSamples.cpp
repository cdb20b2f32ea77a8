/*
 * Writes and finds the preview samples in a subfolder of the shared folder. Writers go through
 * previewFolder, which creates the subfolder when needed and opens it relative to the folder
 * already held; failures there are thrown as MacSoundFileError. The background sample is generated
 * and compared with the file on disk, while the voice sample is decoded asynchronously and stored
 * beside a small JSON file with its voice's name. The lookup of that name creates nothing and
 * reports problems as no name.
 */
#include "sound/MacSoundStore.h"

#include "platform/SharedFolder.h"
#include "sound/PreviewMusic.h"
#include "sound/SoundFileIO.h"
#include "sound/VoiceSampleDecoding.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString PreviewFolder = u"sound-preview"_s;
const QString BackgroundFile = u"background.wav"_s;
const QString VoiceFile = u"voice.wav"_s;
const QString VoiceNameFile = u"voice.json"_s;

[[noreturn]] void fail(MacSoundFileError::Code code)
{
    throw MacSoundFileError(code);
}

}  // namespace

void MacSoundStore::ensurePreviewFolder() const
{
    const SharedFileResult<FileStatus> entry = m_folder->lookup(PreviewFolder);
    if (entry && entry.value().type == FileType::Folder)
        return;
    // Only a lookup that says the entry is missing may lead to creating it; another kind of entry,
    // or any other lookup failure, stops here.
    if (entry || entry.failure() != SharedFileFailure::Missing)
        fail(MacSoundFileError::Code::fileWriteFileExists);
    // EEXIST is accepted because another process may create the entry after the lookup. Whether it
    // is a usable folder is then settled by openFolder in previewFolder. The mode gives access to
    // the owner alone.
    if (::mkdirat(m_folder->descriptor().get(), "sound-preview", 0700) != 0 && errno != EEXIST)
        fail(MacSoundFileError::Code::fileWriteNoPermission);
}

std::shared_ptr<const SharedFolder> MacSoundStore::previewFolder() const
{
    ensurePreviewFolder();
    SharedFileResult<SharedFolder> folder = m_folder->openFolder(PreviewFolder, tapFileAccess());
    if (!folder)
        fail(MacSoundFileError::Code::fileWriteFileExists);
    return std::make_shared<const SharedFolder>(std::move(folder).value());
}

// A plain file path, not a URL with a scheme, and returned whether or not the file exists.
QString MacSoundStore::backgroundSampleURL() const
{
    return m_root + u'/' + PreviewFolder + u'/' + BackgroundFile;
}

QString MacSoundStore::writeBackgroundSample() const
{
    const std::shared_ptr<const SharedFolder> folder = previewFolder();
    const PreviewMusic music = previewMusic();
    const QByteArray bytes = wavData({music.left, music.right}, PreviewMusic::Rate);
    // The helper may be reading the file: one that is already right stays as it is.
    const SharedFileResult<SharedFile> existing =
        SharedFile::open(*folder, BackgroundFile, SizeRange{bytes.size(), bytes.size()}, tapFileAccess());
    const SharedFileResult<QByteArray> content =
        existing ? existing.value().readAll() : SharedFileResult<QByteArray>(existing.error());
    if (!content || content.value() != bytes)
        writeFileAtomically(*folder, BackgroundFile, bytes);
    return backgroundSampleURL();
}

QString MacSoundStore::voiceSampleURL() const
{
    return m_root + u'/' + PreviewFolder + u'/' + VoiceFile;
}

// Needs both the sample and its name file, so a name without audio is not reported as cached.
std::optional<QString> MacSoundStore::cachedVoiceName() const
{
    if (!QFileInfo::exists(voiceSampleURL()))
        return std::nullopt;
    SharedFileResult<SharedFolder> folder = m_folder->openFolder(PreviewFolder, tapFileAccess());
    if (!folder)
        return std::nullopt;
    const std::optional<QJsonObject> named = readJSONObject(folder.value(), VoiceNameFile, SmallFileLimit);
    if (!named || !named->value(u"voice"_s).isString())
        return std::nullopt;
    return named->value(u"voice"_s).toString();
}

// The arguments are taken by value because they must outlive the suspension. After the await only
// locals are used, and `folder` keeps the opened folder alive until both files are written.
QCoro::Task<> MacSoundStore::writeVoiceSample(QByteArray audio, QString voice, CancelToken token) const
{
    const std::shared_ptr<const SharedFolder> folder = previewFolder();
    // Decoding comes before either write, so when it throws, the earlier sample and its name stay
    // as they were.
    const VoiceSample sample = co_await decodeVoiceSample(std::move(audio), std::move(token));
    writeFileAtomically(*folder, VoiceFile, wavData({sample.samples}, sample.sampleRate));
    writeFileAtomically(*folder, VoiceNameFile, compactJson({{u"voice"_s, voice}}));
}
