/*
 * Builds two temporary folders, one as the store's root and one as a home with an empty unit file
 * in it, and opens stores on them. Both folders are deleted with the object.
 */
#include "SoundFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

SoundFolder::SoundFolder()
{
    const QString units = m_home.filePath(u".config/systemd/user"_s);
    QDir().mkpath(units);
    QFile unit(units + u"/corvane-tap.service"_s);
    EXPECT_TRUE(unit.open(QIODevice::WriteOnly));
}

// A failed ASSERT leaves only this method; the calling test goes on with the failure recorded.
void SoundFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray SoundFolder::read(const QString& name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool SoundFolder::exists(const QString& name) const
{
    // `exists` follows links and is false for a dangling one, so the link itself is asked about
    // too.
    return QFileInfo(path(name)).exists() || QFileInfo(path(name)).isSymLink();
}

void SoundFolder::removeUnit() const
{
    QFile::remove(m_home.filePath(u".config/systemd/user/corvane-tap.service"_s));
}

MacSoundStore SoundFolder::store(int liveness) const
{
    std::optional<MacSoundStore> made =
        MacSoundStore::open(root(), home(), [liveness](qint32) { return liveness; });
    if (!made)
        ADD_FAILURE() << "no store";
    return *made;
}
