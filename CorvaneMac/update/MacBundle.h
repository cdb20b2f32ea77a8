#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// An installed application: a folder holding bin/CorvaneMac and manifest.json, whose texts
// "identifier", "version" and "build" say what it is. A build tree keeps the manifest beside the
// executable instead. The manifest is read once, without following links, and only when it is a
// regular file of at most 64 KiB.
class MacBundle final {
public:
    static constexpr const char* IdentifierKey = "identifier";
    static constexpr const char* VersionKey = "version";
    static constexpr const char* BuildKey = "build";
    static constexpr qint64 LargestManifest = 64 * 1024;

    explicit MacBundle(QString root);
    // The running application's bundle.
    static MacBundle main();
    // The bundle of an executable in this folder: its parent when the folder is "bin", else itself.
    static MacBundle ofExecutableIn(const QString& folder);

    const QString& root() const { return m_root; }
    QString manifestPath() const;
    // The manifest's text under the key; none when the manifest is unreadable or the value is not text.
    std::optional<QString> infoText(const char* key) const;

private:
    QString m_root;
    std::optional<QJsonObject> m_manifest;
};
