#include "hub/ReplyProgress.h"

#include <QNetworkReply>

ReplyProgress::ReplyProgress(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyProgress::progressed);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyProgress::progressed);
    connect(reply, &QNetworkReply::finished, this, &ReplyProgress::progressed);
}
