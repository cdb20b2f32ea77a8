#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QUrl>

// Offers the demo hub's pairing through the desktop bootstrap file for as long as the hub serves:
// the file is written at the start and again whenever an application has imported it (and so
// taken it away), so that every application without a pairing pairs, also one of a throw-away
// desktop whose keyring forgot the last pairing. At the end the file goes, unless someone else
// wrote another since.
class DevHubOffer final : public QObject {
    Q_OBJECT

public:
    DevHubOffer(QString folder, QUrl hub, QString token, QObject* parent = nullptr);
    ~DevHubOffer() override;

    QString file() const;
    // Writes the file and starts watching its folder; false when the file could not be written.
    bool start();

Q_SIGNALS:
    // The file was taken and has been written again.
    void offeredAgain();

private:
    void offerAgainWhenTaken();

    QString m_folder;
    QUrl m_hub;
    QString m_token;
    QFileSystemWatcher m_watcher;
};
