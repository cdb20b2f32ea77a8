/*
 * Shows the microphone permission and lets the user delete the voice enrollment kept by the hub.
 * The permission comes from a callback and everything else from the hub model, whose signals all
 * lead to refresh. Deletion goes from the button to a panel confirmation, then to a second check
 * against the model, and last to a coroutine that calls the hub. The pairing is copied when the
 * confirmation is made and compared at each later stage, so a deletion meant for one hub is not
 * sent on behalf of another.
 */
#include "settings/MacMicrophoneRows.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacTextLabel.h"
#include "live/MacHubModel.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Deletes the enrollment; a failure is reported only while the same pairing is current.
QCoro::Task<> deleteVoiceEnrollment(QPointer<MacHubModel> hub, Pairing pairing, QPointer<QObject> rows,
                                    std::function<void(const QString&)> showIssue)
{
    if (!hub)
        co_return;
    try {
        co_await hub->deleteVoiceprint(pairing);
    } catch (...) {
        // All three can have changed during the wait. If the user has paired with another hub
        // meanwhile, the failure concerns a connection no longer shown and stays unreported.
        if (rows && hub && hub->pairing() == pairing)
            showIssue(localized("Couldn’t delete voice enrollment"));
    }
}

}  // namespace

MacMicrophoneRows::MacMicrophoneRows(MacHubModel* hub, std::function<void(const QString&)> showIssue,
                                     std::function<int()> authorization, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_showIssue(std::move(showIssue))
    , m_authorization(std::move(authorization))
    , m_permission(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary))
    , m_column(new QVBoxLayout(this))
    , m_delete(new MacButton(localized("Delete enrollment…"), MacSecondaryButtonStyle()))
{
    m_permission->setObjectName(u"settings-microphone-permission"_s);
    m_permission->wrapping();
    m_delete->setObjectName(u"settings-delete-enrollment"_s);
    m_delete->setAccessibleName(m_delete->text());
    MacInteractiveRegions::setInteractive(m_delete);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_permission);
    m_column->addWidget(m_delete, 0, Qt::AlignLeft);

    connect(m_delete, &QAbstractButton::clicked, this, &MacMicrophoneRows::confirmDeleteEnrollment);
    // The braced list compiles only while these signals share one member pointer type; a signal
    // with other parameters needs its own connect.
    for (auto changed : {&MacHubModel::voiceprintEnrolledChanged, &MacHubModel::voiceprintNeedsReadbackChanged,
                         &MacHubModel::deletingVoiceprintChanged, &MacHubModel::reachableChanged})
        connect(m_hub, changed, this, &MacMicrophoneRows::refresh);
    connect(m_hub, &MacHubModel::voiceprintNoticeChanged, this, &MacMicrophoneRows::refresh);
    refresh();
}

// Takes the status as a plain int, so values without a case of their own fall to the default, the
// text for a permission not yet decided.
QString MacMicrophoneRows::authorizationText(int status)
{
    switch (status) {
    case int(MicrophoneAuthorization::restricted):
    case int(MicrophoneAuthorization::denied):
        return localized("Allow Corvane in System Settings → Privacy & Security → Microphone.");
    case int(MicrophoneAuthorization::authorized):
        return localized("Microphone access is allowed.");
    default:
        return localized("Corvane asks for microphone access the first time you talk.");
    }
}

void MacMicrophoneRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No signal here tells of a changed permission, so it is read again whenever the rows are
    // shown, for instance after a visit to the system settings.
    refresh();
}

void MacMicrophoneRows::refresh()
{
    m_permission->setText(authorizationText(m_authorization()));
    refreshNotice();
    m_delete->setVisible(m_hub->voiceprintEnrolled());
    // An enrolled voiceprint keeps the button visible, but it can be pressed only while the hub is
    // reachable, no deletion is running and no readback is needed.
    m_delete->setEnabled(m_hub->reachable() && !m_hub->deletingVoiceprint() && !m_hub->voiceprintNeedsReadback());
}

void MacMicrophoneRows::refreshNotice()
{
    const std::optional<QString>& text = m_hub->voiceprintNotice();
    // refresh runs for unrelated changes too; keeping the widget while its text is the same avoids
    // repeated announcements.
    if (m_notice && text == m_notice->text())
        return;
    // Another note is another notice, which assistive technologies announce again.
    delete m_notice;
    // Cleared at once, because the return below would otherwise leave a dangling pointer for the
    // next refresh.
    m_notice = nullptr;
    if (!text)
        return;
    m_notice = new MacPageNotice(*text);
    m_notice->setObjectName(u"settings-voiceprint-notice"_s);
    // Index 1 is between the permission text at 0 and the delete button.
    m_column->insertWidget(1, m_notice);
}

void MacMicrophoneRows::confirmDeleteEnrollment()
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    const std::optional<Pairing> pairing = m_hub->pairing();
    // The model can change between the last refresh and the click, so the conditions are tested
    // here again.
    if (!panel || !pairing || !m_hub->voiceprintEnrolled() || m_hub->voiceprintNeedsReadback())
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Delete voice enrollment?");
    confirmation.message = localized("Your hub will remove the enrolled voiceprint.");
    confirmation.target = pairing->baseURL().toString();
    confirmation.confirm = localized("Delete enrollment");
    confirmation.cancel = localized("Cancel");
    confirmation.destructive = true;
    // Captures the pairing itself, not the optional, so the commit names the hub shown as the
    // target.
    confirmation.commit = [rows = QPointer(this), pairing = *pairing] {
        if (rows)
            rows->commitDeleteEnrollment(pairing);
    };
    panel->present(std::move(confirmation));
}

void MacMicrophoneRows::commitDeleteEnrollment(const Pairing& pairing)
{
    // The confirmation may have stayed open for a while. If the hub was replaced, the enrollment
    // has gone or the hub is out of reach, nothing is sent.
    if (m_hub->pairing() != pairing || !m_hub->voiceprintEnrolled() || !m_hub->reachable())
        return;
    // The body holds copies and guarded pointers, so it does not depend on this call's reference
    // parameter.
    auto body = [hub = QPointer(m_hub), pairing, rows = QPointer<QObject>(this), showIssue = m_showIssue](CancelToken) {
        return deleteVoiceEnrollment(hub, pairing, rows, showIssue);
    };
    m_deleteTask = AsyncTask::startNow("settings delete voice enrollment", std::move(body));
}
