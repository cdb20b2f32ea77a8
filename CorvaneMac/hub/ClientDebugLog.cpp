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
    thread_local const QRegularExpression bearer(u"\\bbearer\\s+\\S+"_s, QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression tokenItem(u"\\b(\\w*token)=[^&\\s]*"_s, QRegularExpression::CaseInsensitiveOption);
    message.replace(pairingLink, u"<pairing link>"_s);
    message.replace(bearer, u"Bearer <token>"_s);
    message.replace(tokenItem, u"\\1=<token>"_s);
    return message;
}

} // namespace

void logClientDebug(const QString& message)
{
    if (!lcClient().isDebugEnabled())
        return;
    qCDebug(lcClient).noquote() << withSecretsMasked(message);
}
