#pragma once

#include <QLoggingCategory>

// Every logging category of the application, under "com.cvqk93.corvane.mac.<category>".
// Nothing secret is ever logged: no token, pairing link or authorisation header, and URLs
// only without their query (loggableUrl).
Q_DECLARE_LOGGING_CATEGORY(lcClient)
Q_DECLARE_LOGGING_CATEGORY(lcDesktopBootstrap)
Q_DECLARE_LOGGING_CATEGORY(lcTask)
Q_DECLARE_LOGGING_CATEGORY(lcApplication)
// Talk phases and notices as the user sees them; debug lines only, never the draft.
Q_DECLARE_LOGGING_CATEGORY(lcTalk)

class QUrl;
class QString;

// A URL fit for a log line: scheme, host, port and path; never the query, fragment or user info.
QString loggableUrl(const QUrl& url);
