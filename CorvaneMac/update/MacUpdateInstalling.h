#pragma once

#include <QString>

// Puts a checked update in place of the installed application and starts it again.
class MacUpdateInstalling {
public:
    virtual ~MacUpdateInstalling() = default;

    // Throws MacSelfUpdateError notWritable when the application cannot replace itself where it is.
    virtual void checkLocation(const QString& installedApp) const = 0;
    // Swaps the new copy in; throws MacSelfUpdateError installFailed with the installed copy unchanged.
    virtual void install(const QString& installedApp, const QString& newCopy) const = 0;
    // Starts the installed application once this process has ended; false when nothing was started.
    virtual bool relaunch(const QString& installedApp) const = 0;
};
