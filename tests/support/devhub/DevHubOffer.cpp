#include "support/devhub/DevHubOffer.h"

#include "support/DesktopBootstrapFile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 FileLimit = 4096;

}  // namespace

DevHubOffer::DevHubOffer(QString folder, QUrl hub, QString token, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_hub(std::move(hub))
    , m_token(std::move(token))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DevHubOffer::offerAgainWhenTaken);
}

DevHubOffer::~DevHubOffer()
{
    // A file left behind would pair a later run with a hub that is gone.
    QFile offered(file());
    if (offered.open(QIODevice::ReadOnly) && offered.read(FileLimit) == DesktopBootstrapFile::contents(m_hub, m_token))
        offered.remove();
}

QString DevHubOffer::file() const
{
    return m_folder + u"/desktop-bootstrap.json"_s;
}

bool DevHubOffer::start()
{
    return DesktopBootstrapFile::write(m_folder, m_hub, m_token) && m_watcher.addPath(m_folder);
}

void DevHubOffer::offerAgainWhenTaken()
{
    if (QFile::exists(file()))
        return;  // still there, or another program's file: left as it is
    if (DesktopBootstrapFile::write(m_folder, m_hub, m_token))
        Q_EMIT offeredAgain();
}
