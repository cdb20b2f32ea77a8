#include "attentionviews/MacAttentionQuestionView.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacAttentionOptionButton.h"
#include "attentionviews/detail/AnswerFlow.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "design/MacEnvironment.h"
#include "design/MacTextLabel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "talk/CardAnswerNotice.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacAttentionQuestionView::MacAttentionQuestionView(MacAttentionModel* attention, InboxThread item,
                                                   MacAttentionAsk ask, QWidget* parent)
    : QWidget(parent)
    , m_attention(attention)
    , m_item(std::move(item))
    , m_ask(std::move(ask))
    , m_question(fixedSizeText(m_ask.question, 12.5, QFont::Medium, MacPalette::ink))
{
    setObjectName(u"needs-question"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_question->selectable();
    column->addWidget(m_question);
    auto* options = new QVBoxLayout;
    options->setSpacing(5);
    for (qsizetype index = 0; index < m_ask.options.size(); ++index) {
        auto* option = new MacAttentionOptionButton(m_ask.options[index], index);
        connect(option, &QAbstractButton::clicked, this, [this, index] { choose(index); });
        options->addWidget(option);
        m_options.append(option);
    }
    column->addLayout(options);
}

void MacAttentionQuestionView::choose(qsizetype index)
{
    if (m_busy)
        return;
    setBusy(true);
    AsyncTask::start("needs question hold",
                     [view = QPointer(this), attention = m_attention, item = m_item, ask = m_ask, index](CancelToken) {
                         return hold(view, attention, item, ask, index);
                     });
}

void MacAttentionQuestionView::setBusy(bool busy)
{
    m_busy = busy;
    for (MacAttentionOptionButton* option : std::as_const(m_options))
        option->setEnabled(!busy);
}

QCoro::Task<> MacAttentionQuestionView::hold(QPointer<MacAttentionQuestionView> view,
                                             QPointer<MacAttentionModel> attention, InboxThread item,
                                             MacAttentionAsk ask, qsizetype index)
{
    std::optional<HeldCardAnswer> held;
    if (attention)
        held = co_await attention->holdAnswer(std::move(item), std::move(ask), index);
    if (attention && !held)
        attention->setActionNotice(localized("This question is no longer available."));
    if (!view)
        co_return;
    if (held)
        view->presentConfirmation(*held);
    view->setBusy(false);
}

void MacAttentionQuestionView::presentConfirmation(const HeldCardAnswer& held)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    if (!panel)
        return;
    MacPanelConfirmation confirmation = MacPanelConfirmation::heldAnswer(held);
    // The commit holds the model and the answer, not the view, which may be gone by then.
    confirmation.commit = [attention = m_attention, held] {
        AsyncTask::start("needs question answer", [attention, held](CancelToken) { return send(attention, held); });
    };
    panel->present(std::move(confirmation));
}

QCoro::Task<> MacAttentionQuestionView::send(QPointer<MacAttentionModel> attention, HeldCardAnswer held)
{
    return AnswerFlow::run({[attention, held] { return deliver(attention, held); }, AnswerFlow::noticeOf(attention),
                            attention});
}

QCoro::Task<std::optional<QString>> MacAttentionQuestionView::deliver(QPointer<MacAttentionModel> attention,
                                                                      HeldCardAnswer held)
{
    if (!attention)
        co_return std::nullopt;
    // An answer the hub did not confirm is no success: the user is told, as of a failure.
    const bool receipts = attention->deliveryReceiptsAdvertised();
    const MacCardAnswerResult result = co_await attention->sendHeldAnswer(std::move(held), receipts);
    co_return cardAnswerNotice(result);
}
