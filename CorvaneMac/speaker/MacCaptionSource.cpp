#include "speaker/MacCaptionSource.h"

#include "live/MacLocalPlayback.h"

#include <QDir>

MacCaptionSource::MacCaptionSource(RootLookup root, std::optional<QString> directory)
    : m_root(std::make_shared<const RootLookup>(std::move(root)))
    , m_directory(std::move(directory))
{
}

MacCaptionSource MacCaptionSource::standard()
{
    // One lookup for the run, so that every default source equals every other.
    static const MacCaptionSource source([] { return MacLocalPlayback::speakerRoot(QDir::homePath()); });
    return source;
}

std::optional<QString> MacCaptionSource::root() const
{
    return m_root && *m_root ? (*m_root)() : std::nullopt;
}
