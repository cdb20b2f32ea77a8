#pragma once

#include "platform/AutostartEntry.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The autostart entry "corvane.desktop" in the XDG configuration folder's "autostart" folder. Present
// and not Hidden=true: enabled; absent (or hidden): not registered; unreadable: unavailable. A
// program without a path, or one run from the temporary folder, cannot be started at sign-in: not
// found. Registering writes the entry whole through a dot-named temporary file and a rename.
class XdgAutostartEntry final : public AutostartEntry {
public:
    struct Paths {
        QString configHome;       // the XDG configuration folder
        QString executable;       // the program the entry starts
        QString temporaryFolder;  // where a program is only passing through
    };

    explicit XdgAutostartEntry(Paths paths);
    // $XDG_CONFIG_HOME (when absolute, else ~/.config), this program's path, the temporary folder.
    static Paths standardPaths();

    Status status() const override;
    bool registerEntry() override;
    bool unregisterEntry() override;

    const Paths& paths() const { return m_paths; }
    QString folder() const;
    QString filePath() const;
    // The entry's text for `executable`; none when the path holds a control character, which no
    // Exec line can carry.
    static std::optional<QByteArray> entryText(const QString& executable);
    // `path` as one argument of an Exec line, quoted and escaped as desktop entries read it.
    static QString execArgument(const QString& path);

private:
    bool isRunnable() const;

    Paths m_paths;
};
