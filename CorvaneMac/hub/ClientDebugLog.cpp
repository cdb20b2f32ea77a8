#include "hub/ClientDebugLog.h"

#include "platform/Logging.h"

#include <QRegularExpression>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

QString withSecretsMasked(QString message)
{
    // One set per thread: the logger may be called from any thread.
    thread_local const QRegularExpression pairingLink(u"corvane:\\S*"_s, QRegularExpression::CaseInsensitiveOption);
    // "Bearer x", also URL-encoded ("Bearer%20x", "Bearer+x").
    thread_local const QRegularExpression bearer(u"\\bbearer(\\s+|%20|\\+)[^\\s&\"]+"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
    // A token key (any name ending in "token", quoted or not) given a JSON text: "token":"x".
    thread_local const QRegularExpression quotedToken(u"(\\b\\w*token\"?\\s*[:=]\\s*)\"(?:[^\"\\\\]|\\\\.)*\""_s,
                                                      QRegularExpression::CaseInsensitiveOption);
    // The same key given a bare value: token=x, token: x.
    thread_local const QRegularExpression bareToken(u"(\\b\\w*token\"?\\s*[:=]\\s*)(?!\")[^\\s&,;}\"]+"_s,
                                                    QRegularExpression::CaseInsensitiveOption);
    message.replace(pairingLink, u"<pairing link>"_s);
    message.replace(bearer, u"Bearer\\1<token>"_s);
    message.replace(quotedToken, u"\\1\"<token>\""_s);
    message.replace(bareToken, u"\\1<token>"_s);
    return message;
}

} // namespace

void logClientDebug(const QString& message)
{
    if (!lcClient().isDebugEnabled())
        return;
    qCDebug(lcClient).noquote() << withSecretsMasked(message);
}
