/*
 * Finds an application's root folder from its executable's folder and answers text lookups from
 * the manifest there. The constructor loads the manifest, so lookups touch no disk and miss later
 * edits. Failure to open, read or parse it leaves no manifest, and lookups then give none.
 */
#include "update/MacBundle.h"

#include "platform/SharedFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

std::optional<QJsonObject> readManifest(const QString& path)
{
    // Installed copies may belong to root; whoever owns it, the manifest is only read.
    const AccessChecks anyOwner = AccessChecks().withOwner(std::nullopt).forbidding(0);
    const SharedFileResult<SharedFile> file = SharedFile::open(path, SizeRange{1, MacBundle::LargestManifest}, anyOwner);
    if (!file)
        return std::nullopt;
    const SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

}  // namespace

// m_root must stay declared before m_manifest: members initialise in declaration order, and
// manifestPath() reads m_root.
MacBundle::MacBundle(QString root) : m_root(std::move(root)), m_manifest(readManifest(manifestPath())) {}

MacBundle MacBundle::main()
{
    return ofExecutableIn(QCoreApplication::applicationDirPath());
}

// "/opt/app/bin" gives the root "/opt/app"; "/opt/build" is its own root.
MacBundle MacBundle::ofExecutableIn(const QString& folder)
{
    const QDir executables(folder);
    // Installed as <root>/bin/CorvaneMac; a build tree has no bin folder.
    if (executables.dirName() == "bin"_L1)
        return MacBundle(QFileInfo(executables.absolutePath()).path());
    return MacBundle(executables.absolutePath());
}

QString MacBundle::manifestPath() const
{
    return QDir(m_root).filePath(u"manifest.json"_s);
}

std::optional<QString> MacBundle::infoText(const char* key) const
{
    if (!m_manifest)
        return std::nullopt;
    // A missing key yields an undefined value, so it ends as none, as does a number such as 42.
    const QJsonValue value = m_manifest->value(QLatin1StringView(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
