#include "settings/MacPairingPage.h"

#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacEmptyPageTitle.h"
#include "shell/MacPageNotice.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

MacPairingPage::MacPairingPage(MacHubModel* hub, bool verifying, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_verifying(verifying)
{
    new MacEmptyPageTitle(this);
    if (m_hub)
        connect(m_hub, &MacHubModel::keychainUnavailableChanged, this, &MacPairingPage::refresh);
    refresh();
}

QString MacPairingPage::keychainUnavailableText()
{
    return localized("The keyring is unavailable, so Corvane can’t read its pairing. Nothing was erased. "
                     "Start or unlock your desktop’s keyring, then quit Corvane and open it again.");
}

void MacPairingPage::refresh()
{
    // The hub model never takes the fact back during a run.
    if (m_keychainNotice || !m_hub || !m_hub->keychainUnavailable())
        return;
    m_keychainNotice = new MacPageNotice(keychainUnavailableText(), nullptr, this);
    m_keychainNotice->setObjectName(u"pairing-keychain-unavailable"_s);
    // Under the page's title, above its empty space.
    static_cast<QBoxLayout*>(layout())->insertWidget(1, m_keychainNotice);
}
