#pragma once

class QString;

// The application's one debug trace of client-side events, at debug level in the "client" category.
// Nothing is written when debug messages of that category are off. Bearer credentials, token
// items and pairing links in the message are masked, since this log cannot redact by itself.
void logClientDebug(const QString& message);
