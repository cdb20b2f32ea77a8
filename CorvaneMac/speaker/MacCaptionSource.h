#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where captions come from: a lookup of the speaker agent's root folder, which may take file
// reads and so runs off the main thread, and the folder of its caption socket (none: the user's
// runtime folder). Hosts find the source in the environment under MacCaptionSourceKey and hand it
// to MacCaptionModel::followSource. Two sources are equal when they share one lookup and folder.
class MacCaptionSource {
public:
    using RootLookup = std::function<std::optional<QString>()>;

    // A source that finds no root.
    MacCaptionSource() = default;
    explicit MacCaptionSource(RootLookup root, std::optional<QString> directory = std::nullopt);

    // The speaker agent named by the current user's home folder, its socket in the runtime folder.
    static MacCaptionSource standard();

    // Looks the root up; callable from any thread.
    std::optional<QString> root() const;
    const std::optional<QString>& directory() const { return m_directory; }

    friend bool operator==(const MacCaptionSource& a, const MacCaptionSource& b)
    {
        return a.m_root == b.m_root && a.m_directory == b.m_directory;
    }

private:
    std::shared_ptr<const RootLookup> m_root;
    std::optional<QString> m_directory;
};

// The caption source of the views below a provider (see design/MacEnvironment.h).
struct MacCaptionSourceKey {
    using Value = MacCaptionSource;
    static constexpr const char* name = "MacCaptionSourceKey";
    static Value defaultValue() { return MacCaptionSource::standard(); }
};
