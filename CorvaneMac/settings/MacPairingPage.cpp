/*
 * Connects this Mac to a hub from a typed or pasted address and token, or, when `verifying`, asks
 * the user to confirm a pairing the hub model already holds. The form leads through reviewAddress
 * to a confirmation in the panel, then connect, startPairing and the runPairing task; forgetting
 * takes a similar path through requestForget and runForget. Each commit first checks that the
 * pairing it was shown for is still the current one. m_working locks the form during a connect,
 * and syncPairingWork tells the panel whether leaving would lose input or work. Hub signals and
 * edits end in refresh, which derives visibility and enabled state afresh.
 */
#include "settings/MacPairingPage.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "design/MacUIScale.h"
#include "home/MacPageBody.h"
#include "hub/DisplayText.h"
#include "hub/PairingError.h"
#include "live/MacHubModel.h"
#include "platform/CancelToken.h"
#include "platform/Pasteboard.h"
#include "platform/StringTable.h"
#include "settings/MacConnectionRows.h"
#include "settings/detail/PairingPageParts.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "voices/MacDisclosureHeader.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

MacPairingPage::MacPairingPage(MacHubModel* hub, Pasteboard* pasteboard, bool verifying, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_pasteboard(pasteboard)
    , m_verifying(verifying)
    , m_showsPairHelp(new MacDisclosureFlag(false, this))
{
    setObjectName(verifying ? u"verify-page"_s : u"pairing-page"_s);
    auto* body = new MacPageBody(false);
    auto* content = PairingPageParts::column(14);
    m_content = static_cast<QVBoxLayout*>(content->layout());
    m_cardAddress = new MacTextLabel(QString(), MacTextLabel::Font::headlineSemibold, MacPalette::ink);
    m_content->addWidget(m_card = PairingPageParts::savedHubCard(m_cardAddress));
    m_content->addWidget(m_form = buildForm());
    m_progress = new PairingPageParts::ProgressRow;
    m_progress->setObjectName(u"pair-progress"_s);
    m_content->addWidget(m_progress);
    body->addSection(content);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(body, 1);
    stack->addWidget(buildFooter());

    // Written as QObject::connect throughout, because this class has its own `connect` member,
    // which hides the inherited one.
    QObject::connect(&m_focus, &MacPanelFocusFollower::requested, this, &MacPairingPage::focusFirstControl);
    MacEnvironment::observe(this, [this] { followPanel(MacEnvironment::value<MacPanelStateKey>(this)); });
    if (m_hub) {
        // The loop needs all four signals to have the same signature, since the braced list
        // deduces a single pointer type. One with other parameters has to be connected on its own.
        for (const auto changed : {&MacHubModel::pairingChanged, &MacHubModel::pairingToConfirmChanged,
                                   &MacHubModel::hasUnloadedPairingChanged, &MacHubModel::localPlaybackChanged})
            QObject::connect(m_hub, changed, this, &MacPairingPage::refresh);
        QObject::connect(m_hub, &MacHubModel::keychainUnavailableChanged, this, &MacPairingPage::refreshKeychainNotice);
    }
    // Signals report only later changes, so the present state is read once here. Both calls need
    // the form and the footer to exist: refresh writes to widgets of each.
    refreshKeychainNotice();
    refresh();
}

MacPairingPage::~MacPairingPage()
{
    // runPairing sees the cancelled token after its wait and returns without reporting anything.
    m_operation.cancel();
    if (m_panel) {
        // Removed: the page's work ends, and the panel's action no longer reaches it.
        m_panel->setPairingWork(false);
        m_panel->releaseStopPairing(this);
    }
}

QWidget* MacPairingPage::buildForm()
{
    auto* form = PairingPageParts::column(10);
    form->setObjectName(u"pair-form"_s);
    auto* layout = static_cast<QVBoxLayout*>(form->layout());
    auto* intro = new MacTextLabel(localized("Terminal speech works without pairing. To control a shared hub, use a "
                                             "separate Mac link bound to this Mac’s relay."),
                                   MacTextLabel::Font::headline, MacPalette::inkSecondary);
    intro->wrapping();
    layout->addWidget(intro);
    // Starts without text; refresh fills it and shows it only while the hub reports a local
    // playback.
    m_playback = new MacSymbolLabel(u"speaker"_s, QString(), MacSymbolLabel::Look{});
    m_playback->setObjectName(u"pair-local-playback"_s);
    layout->addWidget(m_playback);

    auto* helpHeader = new MacDisclosureHeader(localized("Get a pairing link"), m_showsPairHelp, u"pair-help"_s);
    layout->addWidget(helpHeader);
    m_pairHelp = PairingPageParts::pairHelp();
    layout->addWidget(m_pairHelp);
    // Covers later toggles only, so the line after it sets the first visibility by hand.
    QObject::connect(m_showsPairHelp, &MacDisclosureFlag::openChanged, m_pairHelp, &QWidget::setVisible);
    m_pairHelp->setVisible(m_showsPairHelp->isOpen());

    auto* paste = PairingPageParts::namedButton(localized("Paste pairing link"), MacSecondaryButtonStyle(), u"pair-paste"_s);
    paste->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MacEnvironment::observe(paste, [paste] {
        paste->setMinimumHeight(qRound(scaledSize(32, MacEnvironment::value<MacUIScaleKey>(paste))));
    });
    QObject::connect(paste, &QAbstractButton::clicked, this, &MacPairingPage::pastePairingLink);
    layout->addWidget(paste);

    m_address = PairingPageParts::field(u"pair-url"_s, localized("Hub URL"), false);
    layout->addWidget(new PairingPageParts::FieldCaption(localized("Hub address")));
    layout->addWidget(m_address);
    m_token = PairingPageParts::field(u"pair-token"_s, localized("Device token"), true);
    layout->addWidget(new PairingPageParts::FieldCaption(localized("Device token")));
    layout->addWidget(m_token);

    // Each edit, typed or set by code, updates the panel's work flag and the buttons. That is how
    // the review button becomes enabled once both fields hold text.
    for (QLineEdit* field : {m_address, m_token})
        QObject::connect(field, &QLineEdit::textChanged, this, [this] {
            syncPairingWork();
            refresh();
            Q_EMIT changed();
        });
    // Return can be pressed while the review button is disabled; reviewAddress does its own check
    // and ignores an empty address.
    QObject::connect(m_token, &QLineEdit::returnPressed, this, &MacPairingPage::reviewAddress);
    return form;
}

QWidget* MacPairingPage::buildFooter()
{
    auto* footer = new MacPanelFooter;
    m_forgetButton = PairingPageParts::namedButton(QString(), MacSecondaryButtonStyle(), u"pair-forget"_s);
    QObject::connect(m_forgetButton, &QAbstractButton::clicked, this, &MacPairingPage::requestForget);

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(PairingPageParts::Spacing);
    m_cancel = PairingPageParts::namedButton(localized("Cancel"), MacSecondaryButtonStyle(), u"pair-cancel"_s);
    QObject::connect(m_cancel, &QAbstractButton::clicked, this, &MacPairingPage::cancel);
    m_confirm = PairingPageParts::namedButton(localized("Confirm and connect"), MacPrimaryButtonStyle(), u"pair-connect"_s);
    // The pending pairing is read at the click, not captured when the button is made, since the
    // hub can replace or drop it in between.
    QObject::connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<Pairing> pending = pendingPairing())
            confirmPendingPairing(*pending);
    });
    m_review = PairingPageParts::namedButton(localized("Review address…"), MacPrimaryButtonStyle(), u"pair-review"_s);
    QObject::connect(m_review, &QAbstractButton::clicked, this, &MacPairingPage::reviewAddress);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    row->addWidget(m_review);

    auto* fitting = new PairingPageParts::FooterRow(m_forgetButton, actions);
    fitting->setObjectName(u"pair-footer"_s);
    footer->addWidget(fitting);
    // The row gets the footer's full width, so that it has room to lay out the forget button and
    // the actions.
    footer->contentLayout()->setStretchFactor(fitting, 1);
    return footer;
}

QString MacPairingPage::keychainUnavailableText()
{
    return localized("The keyring is unavailable, so Corvane can’t read its pairing. Nothing was erased. "
                     "Start or unlock your desktop’s keyring, then quit Corvane and open it again.");
}

QString MacPairingPage::notALinkText()
{
    return localized("That isn't a Corvane pairing link.");
}

QString MacPairingPage::verifyFailedText()
{
    return localized("Couldn’t verify the hub and device token.");
}

QString MacPairingPage::forgetFailedText()
{
    return localized("Couldn’t forget the connection.");
}

QString MacPairingPage::address() const
{
    return m_address->text();
}

QString MacPairingPage::token() const
{
    return m_token->text();
}

bool MacPairingPage::hasInput() const
{
    // Work counts as input: during a connect the token field is already empty, yet the panel must
    // still know that something is under way.
    return m_working || !address().isEmpty() || !token().isEmpty();
}

std::optional<Pairing> MacPairingPage::currentPairing() const
{
    if (!m_hub)
        return std::nullopt;
    // An established pairing comes before one waiting for confirmation. The result serves as a
    // snapshot: confirmations capture it and compare it again at their commit.
    return m_hub->pairing() ? m_hub->pairing() : m_hub->pairingToConfirm();
}

std::optional<Pairing> MacPairingPage::pendingPairing() const
{
    // Empty unless the page was made for verifying, even if the hub has a pairing to confirm. So
    // an ordinary pairing page keeps showing its form.
    return m_verifying && m_hub ? m_hub->pairingToConfirm() : std::nullopt;
}

// An empty title hides the forget button, see refresh. It appears for a pairing being verified, or
// for a saved one that could not be loaded, when the hub has neither a current pairing nor one to
// confirm.
QString MacPairingPage::forgetTitle() const
{
    if (pendingPairing())
        return localized("Forget…");
    if (m_hub && !m_hub->pairing() && !m_hub->pairingToConfirm() && m_hub->hasUnloadedPairing())
        return localized("Remove saved pairing…");
    return QString();
}

// Actions --------------------------------------------------------------------------------------

void MacPairingPage::pastePairingLink()
{
    if (m_working || !m_pasteboard)
        return;
    // Taken before the text is read. If it is 7 here and 8 after parsing, something was copied in
    // the meantime and the clipboard is left alone. A text that is no pairing link also stays
    // there, as that path returns early.
    const quint64 count = m_pasteboard->changeCount();
    std::optional<Pairing> pasted;
    try {
        pasted = Pairing::parseLink(m_pasteboard->text());
    } catch (const PairingError&) {
        setIssue(notALinkText());
        return;
    }
    // The link holds a secret: it leaves the clipboard, unless something newer was copied since.
    if (m_pasteboard->changeCount() == count)
        m_pasteboard->clear();
    // Setting each field runs its textChanged handler, so the buttons are up to date without a
    // call to refresh here.
    m_address->setText(pasted->baseURL().toString());
    m_token->setText(pasted->token());
    syncPairingWork();
    setIssue(std::nullopt);
}

// Checks the input by building a Pairing from it; nothing is sent yet. A malformed address or
// token shows the error's own text.
void MacPairingPage::reviewAddress()
{
    if (m_working || address().isEmpty() || token().isEmpty())
        return;
    // Copied before the confirmation is shown, so that connect can tell whether the hub's pairing
    // changed while it was open.
    const std::optional<Pairing> current = currentPairing();
    std::optional<Pairing> candidate;
    try {
        candidate.emplace(address(), token());
    } catch (const PairingError& error) {
        setIssue(error.localizedDescription());
        return;
    }
    // Clearing the old notice also lets a repeated failure with the same text be announced again,
    // because setIssue ignores a text that is already shown.
    setIssue(std::nullopt);
    if (!m_panel)
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Confirm hub address");
    // The warnings depend on the pairing that would be replaced, and are made fit for display
    // because the address is user input.
    confirmation.message = sanitizedDisplayLines(candidate->replacementWarnings(current));
    confirmation.confirm = localized("Confirm and connect");
    confirmation.cancel = localized("Cancel");
    // The panel may run this after the page is gone, hence the weak pointer. The candidate is
    // captured, so connect can compare what was confirmed with what the fields hold.
    confirmation.commit = [page = QPointer(this), current, candidate = *candidate] {
        if (page)
            page->connect(current, candidate);
    };
    m_panel->present(std::move(confirmation));
}

void MacPairingPage::connect(std::optional<Pairing> current, Pairing candidate)
{
    // If the user reviewed hub A with no pairing and the hub model gained pairing B meanwhile,
    // currentPairing() is B and not empty, so the stale confirmation does nothing.
    if (m_working || currentPairing() != current)
        return;
    try {
        // The fields must still spell the confirmed pairing. An edit made since, even one that no
        // longer parses, ends the connect without a message.
        if (Pairing(address(), token()) != candidate)
            return;
    } catch (const PairingError&) {
        return;
    }
    startPairing(std::move(candidate));
}

void MacPairingPage::startPairing(Pairing candidate)
{
    m_operation.cancel();
    setWorking(true);
    // The token leaves the form as soon as the attempt starts; the task works with its own copy.
    // After a failure it must be entered again, while the address stays.
    m_token->clear();
    m_operation = AsyncTask::startNow("pairing connect", [page = QPointer(this), candidate](CancelToken token) {
        return runPairing(page, candidate, token);
    });
}

QCoro::Task<> MacPairingPage::runPairing(QPointer<MacPairingPage> page, Pairing candidate, CancelToken token)
{
    // Held weakly, like the page, because both can be destroyed while the task waits. No hub
    // counts as a failure.
    const QPointer<MacHubModel> hub = page ? page->m_hub : nullptr;
    bool failed = !hub;
    if (hub) {
        try {
            co_await hub->pair(candidate, token);
        } catch (...) {
            // Every failure reads the same; a cancelled connect leaves the page alone.
            failed = true;
        }
    }
    // A cancelled attempt was ended by reset, the destructor or a newer startPairing. It must not
    // report an error or unlock a form that may belong to the newer attempt.
    if (!page || token.isCancelled())
        co_return;
    // Drops the finished task's handle. It comes after the cancel check, so an old attempt cannot
    // drop the handle of the one that replaced it.
    page->m_operation = AsyncTask();
    if (!failed) {
        // Cleared before the work ends: with both fields empty, setWorking(false) then tells the
        // panel that no input is left.
        page->m_address->clear();
        page->setWorking(false);
        co_return;
    }
    // Unlocks the form first, because a disabled field cannot take the focus given to the token
    // below.
    page->setWorking(false);
    page->setIssue(verifyFailedText());
    MacPanelFocusFollower::giveFocus(page->m_token);
}

void MacPairingPage::confirmPendingPairing(Pairing pending)
{
    // Confirms only the pairing the user saw: another one to confirm, or one already established,
    // makes the click do nothing.
    if (m_hub && m_hub->pairingToConfirm() == pending && !m_hub->pairing())
        m_hub->confirmPairing(pending);
}

void MacPairingPage::cancel()
{
    // Runs before the panel changes, so the page no longer reports work or input when it is left.
    // With a pairing in place the form goes back a page; otherwise, and when verifying, the whole
    // panel closes.
    reset();
    if (!m_panel)
        return;
    if (!m_verifying && m_hub && m_hub->pairing())
        m_panel->goBack();
    else
        m_panel->dismiss();
}

void MacPairingPage::requestForget()
{
    if (!m_panel)
        return;
    // May be empty: then only a saved pairing that was not loaded remains, and the texts speak of
    // that instead of a connection.
    const std::optional<Pairing> target = currentPairing();
    MacPanelConfirmation confirmation;
    confirmation.title = target ? localized("Forget this connection?") : localized("Forget old pairing");
    confirmation.message = target ? MacConnectionRows::forgetConnectionMessage(target)
                                  : localized("Remove any saved pairing from this Mac.");
    confirmation.confirm = localized("Forget connection");
    confirmation.cancel = localized("Keep connection");
    confirmation.destructive = true;
    confirmation.commit = [page = QPointer(this), target] {
        if (page)
            page->forget(target);
    };
    m_panel->present(std::move(confirmation));
}

void MacPairingPage::forget(std::optional<Pairing> target)
{
    // An empty target is compared too, so removing an unloaded pairing is called off if the hub
    // has gained a pairing since the question was asked.
    if (m_working || !m_hub || currentPairing() != target)
        return;
    m_forget = AsyncTask::startNow("pairing forget", [page = QPointer(this), target](CancelToken) {
        return runForget(page, target);
    });
}

// Unlike connecting, this takes no cancel token, so reset does not stop it. Success clears the
// form through reset; a failure leaves the fields and shows a notice.
QCoro::Task<> MacPairingPage::runForget(QPointer<MacPairingPage> page, std::optional<Pairing> target)
{
    const QPointer<MacHubModel> hub = page ? page->m_hub : nullptr;
    if (!hub)
        co_return;
    try {
        co_await hub->forgetPairing(target);
    } catch (const CancellationError&) {
        // The pairing changed meanwhile: nothing to say.
        co_return;
    } catch (...) {
        if (page)
            page->setIssue(forgetFailedText());
        co_return;
    }
    if (page)
        page->reset();
}

// Returns the page to its empty state, whichever of cancel, the panel's stop action, its closing
// or a finished forget asked for it. Cancelling comes first, so that the old attempt cannot write
// to the cleared form.
void MacPairingPage::reset()
{
    m_operation.cancel();
    m_operation = AsyncTask();
    setWorking(false);
    m_token->clear();
    m_address->clear();
    setIssue(std::nullopt);
    if (m_panel)
        m_panel->setPairingWork(false);
}

void MacPairingPage::focusFirstControl()
{
    if (!isVisible())
        return;
    // When verifying, focus goes to Cancel, not to the confirming button, so a stray key press
    // does not accept the hub. Otherwise it goes to the token field.
    QWidget* first = m_verifying ? static_cast<QWidget*>(m_cancel) : m_token;
    if (first->isEnabled() && first->isVisible())
        MacPanelFocusFollower::giveFocus(first);
}

// State ----------------------------------------------------------------------------------------

void MacPairingPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // True from the second show on, so showing the page again does not move the focus.
    if (std::exchange(m_shownOnce, true))
        return;
    syncPairingWork();
    focusFirstControl();
}

void MacPairingPage::followPanel(MacPanelState* panel)
{
    // Remembered because `follow` updates m_panel; the old panel must still give up the stop
    // action that points to this page.
    const QPointer<MacPanelState> before = m_panel;
    if (!MacEnvironment::follow(m_panel, panel, this))
        return;
    if (before)
        before->releaseStopPairing(this);
    m_focus.follow(panel);
    if (!m_panel)
        return;
    m_panel->setStopPairing(this, [page = QPointer(this)] {
        if (page)
            page->reset();
    });
    // Closing the panel counts as giving up: a running connect is cancelled and the typed token is
    // cleared.
    QObject::connect(m_panel, &MacPanelState::visibleChanged, this, [this](bool visible) {
        if (!visible)
            reset();
    });
}

void MacPairingPage::syncPairingWork()
{
    if (m_panel)
        m_panel->setPairingWork(hasInput());
}

void MacPairingPage::setIssue(std::optional<QString> issue)
{
    // The same text again keeps the present notice. No value removes it.
    if (m_issue == issue)
        return;
    m_issue = std::move(issue);
    // A new notice for each text, so that each is announced.
    delete m_notice;
    m_notice = nullptr;
    if (m_issue) {
        m_notice = new MacPageNotice(*m_issue);
        m_notice->setObjectName(u"pair-notice"_s);
        // Placed by the progress row's present index, not a fixed number, since the keychain
        // notice may have been inserted above and shifted the rows.
        m_content->insertWidget(m_content->indexOf(m_progress), m_notice);
    }
    Q_EMIT changed();
}

void MacPairingPage::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    syncPairingWork();
    refresh();
    Q_EMIT changed();
}

// Can be called at any time and any number of times, as it only reads state. A pending pairing
// swaps the form and Review for the card and Confirm.
void MacPairingPage::refresh()
{
    const std::optional<Pairing> pending = pendingPairing();
    m_card->setVisible(pending.has_value());
    m_form->setVisible(!pending);
    if (pending)
        m_cardAddress->setText(sanitizedDisplayText(pending->baseURL().toString()));
    m_form->setEnabled(!m_working);
    m_progress->setVisible(m_working);

    // The conditional may yield a temporary, which the const reference keeps alive until the end
    // of the method.
    const std::optional<MacLocalPlayback>& playback = m_hub ? m_hub->localPlayback() : std::nullopt;
    m_playback->setVisible(playback.has_value());
    if (playback) {
        m_playback->setSymbol(playback->playing ? u"waveform"_s : u"speaker"_s);
        m_playback->setText(playback->playing ? localized("Playing on this Mac") : localized("Local speaker idle"));
    }

    const QString forget = forgetTitle();
    m_forgetButton->setText(forget);
    m_forgetButton->setAccessibleName(forget);
    m_forgetButton->setVisible(!forget.isEmpty());
    m_forgetButton->setEnabled(!m_working);
    m_confirm->setVisible(pending.has_value());
    m_review->setVisible(!pending);
    m_review->setEnabled(!m_working && !address().isEmpty() && !token().isEmpty());
}

void MacPairingPage::refreshKeychainNotice()
{
    // The hub model never takes the fact back during a run.
    if (m_keychainNotice || !m_hub || !m_hub->keychainUnavailable())
        return;
    m_keychainNotice = new MacPageNotice(keychainUnavailableText());
    m_keychainNotice->setObjectName(u"pairing-keychain-unavailable"_s);
    m_content->insertWidget(0, m_keychainNotice);
}
