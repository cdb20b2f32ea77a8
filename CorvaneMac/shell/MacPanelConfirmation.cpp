#include "shell/MacPanelConfirmation.h"

#include "hub/CleanedText.h"
#include "hub/HeldCardAnswer.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "shell/MacPanelState.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The least time a presented sheet ignores clicks, so the click that opened it cannot confirm it.
constexpr double MinimumArmingDelay = 0.5;

}  // namespace

MacPanelConfirmation MacPanelConfirmation::quit(std::function<void()> terminate)
{
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Quit Corvane?");
    confirmation.message = localized("Your unsent work will be discarded.");
    confirmation.confirm = localized("Quit Corvane");
    confirmation.cancel = localized("Keep Corvane open");
    confirmation.destructive = true;
    confirmation.commit = std::move(terminate);
    return confirmation;
}

MacPanelConfirmation MacPanelConfirmation::heldAnswer(const HeldCardAnswer& answer)
{
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Confirm answer");
    confirmation.message = expiresAtText(answer.expiresAt);
    confirmation.target = cleanedAndCut(answer.origin) + u" · "_s + cleanedAndCut(answer.thread);
    confirmation.payload = localized("Question: %1\nAnswer: %2").arg(answer.question, answer.option);
    confirmation.confirm = localized("Confirm answer");
    confirmation.cancel = localized("Cancel");
    confirmation.expiresAt = answer.expiresAt;
    return confirmation;
}

QString MacPanelConfirmation::expiresAtText(const QDateTime& deadline)
{
    return localized("Expires at %1").arg(QLocale().toString(deadline.toLocalTime().time(), QLocale::ShortFormat));
}

// The confirmation operations of MacPanelState -----------------------------------------------

void MacPanelState::present(MacPanelConfirmation confirmation)
{
    if (m_sheet)
        return;
    m_hooks.pauseReview();
    closeSpeakers();
    m_sheetPairing = m_hooks.pairingSnapshot();
    setSheetFocus(SheetFocus::safe);
    const double delay = std::max(MinimumArmingDelay, m_hooks.doubleClickInterval());
    m_earliestPointerCommit = m_clock.uptime() + delay;
    startArming(confirmation.id, delay);
    setSheet(std::move(confirmation));
}

void MacPanelState::startArming(const QUuid& id, double delay)
{
    m_confirmArmTask.cancel();
    setConfirmPointerArmed(false);
    const std::chrono::milliseconds wait(std::lround(delay * 1000));
    m_confirmArmTask = AsyncTask::start(
        "panel confirmation arming",
        [model = QPointer(this), id, wait, sleeper = &m_sleeper](CancelToken token) {
            return armPointerCommit(model, id, wait, sleeper, std::move(token));
        });
}

QCoro::Task<> MacPanelState::armPointerCommit(QPointer<MacPanelState> model, QUuid id,
                                              std::chrono::milliseconds delay, Sleeper* sleeper,
                                              CancelToken token)
{
    // The sleeper lives as long as the model; without the model it may be gone too.
    if (!model)
        co_return;
    co_await sleeper->sleep(delay, token);
    if (!model || token.isCancelled())
        co_return;
    if (model->m_sheet && model->m_sheet->id == id)
        model->setConfirmPointerArmed(true);
}

std::optional<MacPanelConfirmation> MacPanelState::takeSheet()
{
    m_confirmArmTask.cancel();
    m_confirmArmTask = AsyncTask();
    setConfirmPointerArmed(true);
    std::optional<MacPanelConfirmation> shown = m_sheet;
    m_sheetPairing.reset();
    setSheet(std::nullopt);
    return shown;
}

void MacPanelState::cancelSheet()
{
    if (!m_sheet)
        return;
    const MacPanelConfirmation cancelled = *takeSheet();
    if (cancelled.onCancel)
        cancelled.onCancel();
}

void MacPanelState::commit(const QUuid& id, const QDateTime& date, std::optional<ConfirmationInput> input)
{
    if (!m_sheet || m_sheet->id != id || !m_hooks.canCommit())
        return;
    const ConfirmationInput made = input.value_or(m_hooks.confirmationInput());
    if (made.kind == ConfirmationInput::Kind::pointer
        && (!made.mouseDown || *made.mouseDown < m_earliestPointerCommit))
        return;
    const bool samePairing = m_sheetPairing == m_hooks.pairingSnapshot();
    const bool expired = m_sheet->expiresAt && *m_sheet->expiresAt <= date;
    if (!samePairing || expired) {
        cancelSheet();
        setInlineNotice(localized("This confirmation is no longer available."));
        return;
    }
    const MacPanelConfirmation confirmed = *takeSheet();
    if (confirmed.commit)
        confirmed.commit();
    if (confirmed.commitConfirmed)
        confirmed.commitConfirmed(UserConfirmation());
}

void MacPanelState::toggleSheetFocus()
{
    if (!m_sheet)
        return;
    setSheetFocus(m_sheetFocus == SheetFocus::safe ? SheetFocus::confirm : SheetFocus::safe);
}

void MacPanelState::activateSheetFocus()
{
    if (!m_sheet)
        return;
    if (m_sheetFocus == SheetFocus::confirm)
        commit(m_sheet->id, m_clock.wallTime(), ConfirmationInput::nonPointer());
    else
        cancelSheet();
}

void MacPanelState::requestQuit()
{
    if (m_hooks.micFlowActive())
        m_hooks.cancelTalk();
    if (m_sheet)
        return;
    if (!holdsOpen()) {
        m_hooks.terminate();
        return;
    }
    present(MacPanelConfirmation::quit([model = QPointer(this)] {
        if (model)
            model->m_hooks.terminate();
    }));
}
