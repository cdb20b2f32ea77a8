#pragma once

#include "update/MacUpdateInstalling.h"

#include <QtGlobal>

// The installed application is a folder holding bin/CorvaneMac and manifest.json. It is replaced
// by exchanging it with the new copy in one rename (both lie in the same folder's file system), so
// its path never lacks an application; the old copy is kept as "<folder>.prev" until the new one
// reads back, and is put back when anything fails.
class MacAppInstaller final : public MacUpdateInstalling {
public:
    // renameat2's signature; tests give one that fails as a file system might.
    using Exchange = int (*)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);

    explicit MacAppInstaller(bool relaunchAllowed, Exchange exchange = nullptr);

    bool relaunchAllowed() const { return m_relaunchAllowed; }

    // notWritable for a build tree (no bin/CorvaneMac), a folder the user cannot write, a read-only
    // mount, and an AppImage's mount.
    void checkLocation(const QString& installedApp) const override;
    void install(const QString& installedApp, const QString& newCopy) const override;
    bool relaunch(const QString& installedApp) const override;

    // Starts "<installedApp>/bin/CorvaneMac" once the process `pid` has ended (waiting about 30 s
    // at most), through a shell that gets both values as arguments, never as script text.
    static bool relaunchAfter(qint64 pid, const QString& installedApp);

private:
    void swapIn(const QByteArray& installed, const QByteArray& newCopy, const QByteArray& backup) const;
    void moveTwiceIn(const QByteArray& installed, const QByteArray& newCopy, const QByteArray& backup) const;

    bool m_relaunchAllowed;
    Exchange m_exchange;
};
