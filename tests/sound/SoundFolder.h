#pragma once

#include "sound/MacSoundStore.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A speaker agent's folder and a home for the sound tests, with the tap helper's unit installed
// unless a test removes it.
class SoundFolder final {
public:
    SoundFolder();

    QString root() const { return m_root.path(); }
    QString home() const { return m_home.path(); }
    QString path(const QString& name) const { return m_root.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;
    void removeUnit() const;

    // The store of this folder; `liveness` as the null signal's errno (alive by default).
    MacSoundStore store(int liveness = 0) const;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_home;
};
