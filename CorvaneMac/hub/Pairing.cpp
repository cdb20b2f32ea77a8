#include "hub/Pairing.h"

#include "hub/PairingError.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"

#include <QByteArray>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QUrl checkedBaseURL(const QString& address)
{
    QString text = trimmedWhiteSpaceAndNewlines(address);
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host(QUrl::FullyEncoded).isEmpty())
        throw PairingError(PairingError::Kind::badURL);
    const QString scheme = url.scheme().toLower();
    if (scheme != "https"_L1 && scheme != "http"_L1)
        throw PairingError(PairingError::Kind::badURL);
    if (!isAllowedHubURL(url))
        throw PairingError(PairingError::Kind::httpsRequired);
    return url;
}

QString checkedToken(const QString& token)
{
    const QString trimmed = trimmedWhiteSpaceAndNewlines(token);
    // Code units suffice: every unit of a character outside ASCII lies outside the range too.
    const bool printable = std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar unit) {
        return unit.unicode() >= 0x21 && unit.unicode() <= 0x7E;
    });
    if (trimmed.isEmpty() || !printable)
        throw PairingError(PairingError::Kind::emptyToken);
    return trimmed;
}

QString percentDecoded(QStringView text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// The value of the first query item with that name. None when there is no such item or it has no
// "=": "token" has no value, "token=" has the empty one. A "+" stays a "+".
std::optional<QString> firstQueryValue(const QString& encodedQuery, QStringView name)
{
    for (const QStringView item : QStringView(encodedQuery).tokenize(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (percentDecoded(equals < 0 ? item : item.first(equals)) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return percentDecoded(item.sliced(equals + 1));
    }
    return std::nullopt;
}

bool hasUserInfo(const QUrl& url)
{
    // An "@" alone ("https://@hub") leaves user name and password empty but still names a user.
    return url.authority(QUrl::FullyEncoded).contains(u'@');
}

} // namespace

Pairing::Pairing(const QString& address, const QString& token)
    : m_baseURL(checkedBaseURL(address)), m_token(checkedToken(token))
{
}

Pairing Pairing::parseLink(const QString& link)
{
    const QUrl url(trimmedWhiteSpaceAndNewlines(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != "corvane"_L1 || url.host(QUrl::FullyEncoded).toLower() != "pair"_L1)
        throw PairingError(PairingError::Kind::notALink);
    const QString query = url.query(QUrl::FullyEncoded);
    const std::optional<QString> address = firstQueryValue(query, u"url");
    const std::optional<QString> token = firstQueryValue(query, u"token");
    if (!address || !token)
        throw PairingError(PairingError::Kind::notALink);
    return Pairing(*address, *token);
}

QString Pairing::replacementWarnings(const std::optional<Pairing>& current) const
{
    QStringList lines{m_baseURL.toString(QUrl::FullyEncoded)};
    if (current) {
        lines << localized("This replaces %1.").arg(current->m_baseURL.toString(QUrl::FullyEncoded));
        if (tailnetName(current->m_baseURL) != tailnetName(m_baseURL))
            lines << localized("The tailnet is changing. Verify the new hub address.");
    }
    if (!tailnetName(m_baseURL))
        lines << localized("This address is outside %1. Check it against your hub.").arg(TailnetDomainSuffix);
    return lines.join(u'\n');
}

size_t qHash(const Pairing& pairing, size_t seed) noexcept
{
    return qHashMulti(seed, pairing.baseURL(), pairing.token());
}

bool isAllowedHubURL(const QUrl& url)
{
    if (!url.isValid() || url.host(QUrl::FullyEncoded).isEmpty() || hasUserInfo(url))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if ((!path.isEmpty() && path != "/"_L1) || url.hasQuery() || url.hasFragment())
        return false;
    return url.scheme().toLower() == "https"_L1 || isLoopbackHubURL(url);
}

bool isLoopbackHubURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != "http"_L1 && scheme != "https"_L1)
        return false;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    return host == "127.0.0.1"_L1 || host == "::1"_L1 || host == "[::1]"_L1 || host == "localhost"_L1;
}

std::optional<QString> tailnetName(const QUrl& url)
{
    const QStringList labels = url.host(QUrl::FullyEncoded).toLower().split(u'.');
    if (labels.size() != 4 || labels[0].isEmpty() || labels[1].isEmpty()
        || labels.sliced(2).join(u'.') != TailnetDomainSuffix)
        return std::nullopt;
    return labels[1];
}
