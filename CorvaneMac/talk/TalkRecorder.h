#pragma once

#include <QString>

#include <optional>

// The talk recorder that keeps its capture in a file in the user's private temporary folder.
class TalkRecorder final {
public:
    // Every recording's file name begins with this.
    static inline const QString FilePrefix = QStringLiteral("corvane-mac-talk-");

    // The user's private scratch folder ($XDG_RUNTIME_DIR/corvane); none while $XDG_RUNTIME_DIR
    // is unset or empty.
    static std::optional<QString> temporaryFolder();

    // Deletes the recordings an earlier run left behind in the temporary folder. Never fails.
    static void removeLeftovers();
    static void removeLeftovers(const QString& folder);
};
