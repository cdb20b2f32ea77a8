/*
 * Shows the state of the hub pairing and starts the actions on it. Changes in the hub model lead
 * to refresh, which derives every title and visibility that varies from the model, so the rows
 * keep no copy of the pairing. Pairing and phone pairing only open a panel page. Forgetting takes
 * three steps: a confirmation holding a copy of the current pairing, a check that this pairing is
 * still current, and a coroutine that asks the hub and reports a failure.
 */
#include "settings/MacConnectionRows.h"

#include "design/MacButton.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextLabel.h"
#include "design/MacEnvironment.h"
#include "hub/DisplayText.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a button without a title; setTitle must follow, or it shows and announces nothing.
MacButton* entryButton(const QString& identifier, MacButtonStyle style)
{
    auto* button = new MacButton(QString(), std::move(style));
    button->setObjectName(identifier);
    MacInteractiveRegions::setInteractive(button);
    return button;
}

void setTitle(MacButton* button, const QString& title)
{
    button->setText(title);
    button->setAccessibleName(title);
}

// Forgets the pairing; a pairing that changed meanwhile ends it quietly, and only the stored
// pairing's failure is reported.
QCoro::Task<> forget(QPointer<MacHubModel> hub, std::optional<Pairing> pairing, QPointer<QObject> rows,
                     std::function<void(const QString&)> showIssue)
{
    // The parameters are taken by value so that the coroutine's frame keeps its own copies across
    // the co_await. Hub and rows are guarded pointers, because either can be destroyed before the
    // coroutine gets to use it.
    if (!hub)
        co_return;
    try {
        co_await hub->forgetPairing(std::move(pairing));
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
        // The rows may have gone during the wait; showIssue is then left uncalled.
        if (rows)
            showIssue(localized("Couldn’t forget the connection."));
    }
}

}  // namespace

MacConnectionRows::MacConnectionRows(MacHubModel* hub, std::function<void(const QString&)> showIssue, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_showIssue(std::move(showIssue))
    , m_paired(new QWidget)
    , m_address(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary))
    , m_pairPhone(entryButton(u"settings-pair-iphone"_s, MacPrimaryButtonStyle()))
    , m_pair(entryButton(u"settings-pair"_s, MacSecondaryButtonStyle()))
    , m_forget(entryButton(u"settings-forget"_s, MacSecondaryButtonStyle()))
{
    m_address->setObjectName(u"settings-paired-hub"_s);
    m_address->selectable();
    setTitle(m_pairPhone, localized("Pair iPhone…"));
    setTitle(m_forget, localized("Forget connection…", "MacPolish"));

    auto* paired = new QVBoxLayout(m_paired);
    paired->setContentsMargins(0, 0, 0, 0);
    paired->addWidget(new MacTextLabel(localized("Paired hub"), MacTextLabel::Font::headlineSemibold, MacPalette::ink));
    paired->addWidget(m_address);
    paired->addWidget(new MacRowDivider);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pair);
    buttons->addWidget(m_forget);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_paired);
    column->addWidget(m_pairPhone, 0, Qt::AlignLeft);
    column->addLayout(buttons);

    connect(m_pairPhone, &QAbstractButton::clicked, this, &MacConnectionRows::openPairPhone);
    connect(m_pair, &QAbstractButton::clicked, this, &MacConnectionRows::openPairing);
    connect(m_forget, &QAbstractButton::clicked, this, &MacConnectionRows::confirmForgetConnection);
    connect(m_hub, &MacHubModel::pairingChanged, this, &MacConnectionRows::refresh);
    connect(m_hub, &MacHubModel::pairingToConfirmChanged, this, &MacConnectionRows::refresh);
    // Needed once by hand: until now m_pair has no title and no visibility follows the model.
    refresh();
}

// Two separate questions decide what shows. A displayed address brings the address block and the
// forget button; an accepted pairing brings phone pairing and the "Replace" title. With an address
// but no accepted pairing, the address and Forget show, phone pairing is hidden and m_pair reads
// "Pair with your hub".
void MacConnectionRows::refresh()
{
    const std::optional<QString> address = m_hub->displayedHubURL();
    m_paired->setVisible(address.has_value());
    m_address->setText(address.value_or(QString()));
    m_forget->setVisible(address.has_value());
    // A pairing that only awaits confirmation does not count.
    const bool paired = m_hub->pairing().has_value();
    m_pairPhone->setVisible(paired);
    setTitle(m_pair, paired ? localized("Replace pairing…") : localized("Pair with your hub"));
}

// Looked up at each use and not stored; callers must handle null.
MacPanelState* MacConnectionRows::panel() const
{
    return MacEnvironment::value<MacPanelStateKey>(this);
}

void MacConnectionRows::openPairing()
{
    if (MacPanelState* shown = panel())
        shown->open(MacPanelPage::pairing, u"settings-pair"_s);
}

void MacConnectionRows::openPairPhone()
{
    if (MacPanelState* shown = panel())
        shown->open(MacPanelPage::pairPhone, u"settings-pair-iphone"_s);
}

std::optional<Pairing> MacConnectionRows::currentPairing() const
{
    return m_hub->pairing() ? m_hub->pairing() : m_hub->pairingToConfirm();
}

QString MacConnectionRows::forgetConnectionMessage(const std::optional<Pairing>& pairing)
{
    if (!pairing)
        return localized("You’ll need a new pairing link to reconnect.");
    return localized("Disconnect this Mac from %1. You’ll need a new pairing link to reconnect.")
        .arg(sanitizedDisplayText(pairing->baseURL().toString()));
}

void MacConnectionRows::confirmForgetConnection()
{
    MacPanelState* shown = panel();
    if (!shown)
        return;
    // One copy serves both the message and the commit, so what gets forgotten is the connection
    // the user read about, even if the model changes while the confirmation is open.
    const std::optional<Pairing> pairing = currentPairing();
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Forget this connection?");
    confirmation.message = forgetConnectionMessage(pairing);
    confirmation.confirm = localized("Forget connection");
    confirmation.cancel = localized("Keep connection");
    confirmation.destructive = true;
    // The confirmation can outlive these rows, hence the guarded pointer.
    confirmation.commit = [rows = QPointer(this), pairing] {
        if (rows)
            rows->forgetConnection(pairing);
    };
    shown->present(std::move(confirmation));
}

void MacConnectionRows::forgetConnection(const std::optional<Pairing>& pairing)
{
    // Optionals are compared, so two empty ones match: a confirmation shown without a pairing
    // still goes on if there is none now. One shown for pairing A stops here once B is current.
    if (currentPairing() != pairing)
        return;  // replaced or gone since the confirmation was shown
    auto body = [hub = QPointer(m_hub), pairing, rows = QPointer<QObject>(this), showIssue = m_showIssue](CancelToken) {
        return forget(hub, pairing, rows, showIssue);
    };
    // The task is kept in a member, so its handle outlives this call; a later forget assigns over
    // it.
    m_forgetTask = AsyncTask::startNow("settings forget connection", std::move(body));
}
