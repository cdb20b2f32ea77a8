/*
 * Carries a pressed answer through two separate tasks: choose() starts the one that holds it, and
 * the confirmation's commit starts the one that delivers it. The busy flag spans only the first.
 * Both tasks work on copies of the hooks, because the view and this object can go away while they
 * wait.
 */
#include "attentionviews/detail/HeldAnswerPrompt.h"

#include "attention/MacAttentionModel.h"
#include "design/MacEnvironment.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QWidget>

HeldAnswerPrompt::HeldAnswerPrompt(QWidget* view, Hooks hooks) : QObject(view), m_view(view), m_hooks(std::move(hooks))
{
}

void HeldAnswerPrompt::choose(qsizetype position)
{
    if (m_busy)
        return;
    setBusy(true);
    AsyncTask::start("question answer hold", [prompt = QPointer(this), hooks = m_hooks, position](CancelToken) {
        return hold(prompt, hooks, position);
    });
}

QCoro::Task<> HeldAnswerPrompt::hold(QPointer<HeldAnswerPrompt> prompt, Hooks hooks, qsizetype position)
{
    const std::optional<HeldCardAnswer> held = co_await hooks.hold(position);
    // Comes before the check on the prompt, so a refusal is reported even when the view has gone.
    if (!held)
        hooks.setNotice(localized("This question is no longer available."), nullptr);
    if (!prompt)
        co_return;
    if (held)
        prompt->present(*held);
    prompt->setBusy(false);
}

void HeldAnswerPrompt::present(const HeldCardAnswer& held)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(m_view);
    // With no panel there is nowhere to confirm, so the held answer is not sent.
    if (!panel)
        return;
    MacPanelConfirmation confirmation = MacPanelConfirmation::heldAnswer(held);
    confirmation.commit = [deliver = m_hooks.deliver, setNotice = m_hooks.setNotice, refreshed = m_hooks.refreshed,
                           held] {
        AsyncTask::start("question answer send", [deliver, setNotice, refreshed, held](CancelToken) {
            return AnswerFlow::run({[deliver, held] { return deliver(held); }, setNotice, refreshed});
        });
    };
    panel->present(std::move(confirmation));
}

void HeldAnswerPrompt::setBusy(bool busy)
{
    m_busy = busy;
    m_hooks.showBusy(busy);
}
