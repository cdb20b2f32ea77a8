#pragma once

#include <QObject>

class QNetworkReply;

// One signal for every step of a reply (headers, body bytes, end), so a reader can wait for
// whichever comes next.
class ReplyProgress final : public QObject {
    Q_OBJECT

public:
    explicit ReplyProgress(QNetworkReply* reply);

Q_SIGNALS:
    void progressed();
};
