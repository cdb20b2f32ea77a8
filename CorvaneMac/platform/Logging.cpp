#include "platform/Logging.h"

#include <QUrl>

// Debug lines are off unless a logging rule (QT_LOGGING_RULES) turns them on.
Q_LOGGING_CATEGORY(lcClient, "com.cvqk93.corvane.mac.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktopBootstrap, "com.cvqk93.corvane.mac.DesktopBootstrap")
Q_LOGGING_CATEGORY(lcTask, "com.cvqk93.corvane.mac.task")
Q_LOGGING_CATEGORY(lcApplication, "com.cvqk93.corvane.mac.application")
Q_LOGGING_CATEGORY(lcTalk, "com.cvqk93.corvane.mac.talk", QtInfoMsg)

QString loggableUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}
