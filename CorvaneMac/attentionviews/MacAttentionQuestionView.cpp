/*
 * Shows a question with a button per option and passes a press, by index, to a HeldAnswerPrompt.
 * The prompt is given two steps: hold, which has the attention model hold the chosen option, and
 * deliver, which sends what was held and turns the result into a notice text. It also reports when
 * it is busy, and the view then switches its buttons off. Both steps are static and work on
 * copies, so neither reads the view after a suspension.
 */
#include "attentionviews/MacAttentionQuestionView.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacAttentionOptionButton.h"
#include "attentionviews/detail/AnswerFlow.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/HeldAnswerPrompt.h"
#include "design/MacPaletteAliases.h"
#include "design/MacTextLabel.h"
#include "talk/CardAnswerNotice.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The parameters are moved into the members first, so the prompt's lambdas copy from m_item and
// m_ask. Members initialise in declaration order, so those two must stay declared above m_prompt.
MacAttentionQuestionView::MacAttentionQuestionView(MacAttentionModel* attention, InboxThread item, MacAttentionAsk ask,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_attention(attention)
    , m_item(std::move(item))
    , m_ask(std::move(ask))
    , m_question(fixedSizeText(m_ask.question, 12.5, QFont::Medium, MacContentPalette::ink))
    , m_prompt(new HeldAnswerPrompt(
          this,
          {[attention = m_attention, item = m_item, ask = m_ask](qsizetype index) {
               return hold(attention, item, ask, index);
           },
           [attention = m_attention](HeldCardAnswer held) { return deliver(attention, std::move(held)); },
           AnswerFlow::noticeOf(m_attention), m_attention, [this](bool busy) { setBusy(busy); }}))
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

bool MacAttentionQuestionView::busy() const
{
    return m_prompt->busy();
}

void MacAttentionQuestionView::choose(qsizetype index)
{
    m_prompt->choose(index);
}

void MacAttentionQuestionView::setBusy(bool busy)
{
    for (MacAttentionOptionButton* option : std::as_const(m_options))
        option->setEnabled(!busy);
}

QCoro::Task<std::optional<HeldCardAnswer>> MacAttentionQuestionView::hold(QPointer<MacAttentionModel> attention,
                                                                          InboxThread item, MacAttentionAsk ask,
                                                                          qsizetype index)
{
    // The model may be gone by the time a press gets here; no held answer comes back then.
    if (!attention)
        co_return std::nullopt;
    co_return co_await attention->holdAnswer(std::move(item), std::move(ask), index);
}

QCoro::Task<std::optional<QString>> MacAttentionQuestionView::deliver(QPointer<MacAttentionModel> attention,
                                                                      HeldCardAnswer held)
{
    if (!attention)
        co_return std::nullopt;
    // An answer the hub did not confirm is no success: the user is told, as of a failure.
    const bool receipts = attention->deliveryReceiptsAdvertised();
    // Nothing touches the model after this wait, during which it may be destroyed; only the
    // returned result is used.
    const MacCardAnswerResult result = co_await attention->sendHeldAnswer(std::move(held), receipts);
    co_return cardAnswerNotice(result);
}
