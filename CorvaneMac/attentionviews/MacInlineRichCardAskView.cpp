/*
 * Builds the question's panel once in the constructor, with one row per answer. Two things drive
 * it afterwards. The ticker recounts the seconds left and hides the panel when they run out. The
 * HeldAnswerPrompt receives a press by its index, has hold and deliver as its steps on the thread
 * model, and reports when it is busy so that the rows can be switched off. The attention model is
 * only passed on to the prompt.
 */
#include "attentionviews/MacInlineRichCardAskView.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/detail/AnswerFlow.h"
#include "attentionviews/detail/AnswerRow.h"
#include "attentionviews/detail/Countdown.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/HeldAnswerPrompt.h"
#include "attentionviews/detail/PromptSurface.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacTextLabel.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "talk/CardAnswerNotice.h"
#include "threads/MacThreadModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 11;
constexpr int Padding = 11;
constexpr qint64 UrgentSeconds = 15;

AnswerRowMetrics answerMetrics()
{
    AnswerRowMetrics metrics;
    metrics.horizontalPadding = 10;
    metrics.verticalPadding = 6.5;
    metrics.trailingPoints = 10;
    return metrics;
}

}  // namespace

// By the time the prompt is made, ask has been moved into m_ask, so the lambda copies the member
// and not the parameter. This relies on m_ask, m_model and m_attention staying declared above
// m_prompt.
MacInlineRichCardAskView::MacInlineRichCardAskView(MacAttentionAsk ask, MacThreadModel* model,
                                                   MacAttentionModel* attention, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_ask(std::move(ask))
    , m_model(model)
    , m_attention(attention)
    , m_clock(clock)
    , m_countdown(new SymbolTag(CountdownLook))
    , m_ticker(new SecondTicker(this, [this] { refreshCountdown(); }))
    , m_prompt(new HeldAnswerPrompt(
          this, {[model = m_model, ask = m_ask](qsizetype index) { return hold(model, ask, index); },
                 [model = m_model](HeldCardAnswer held) { return deliver(model, std::move(held)); },
                 AnswerFlow::noticeOf(m_model), m_attention, [this](bool busy) { setBusy(busy); }}))
{
    registerAccessibleInterface<MacInlineRichCardAskView, GroupAccessible>();
    setObjectName(u"inline-rich-ask"_s);
    setAccessibleName(m_ask.question);
    // Its height follows its width: the layout asks heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Registers the whole panel, its header and gaps included, rather than row by row.
    MacInteractiveRegions::setInteractive(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new SymbolTag(SymbolTagLook::symbol(11.5));
    symbol->setSymbol(u"questionmark.bubble.fill"_s);
    symbol->setInk({MacContentPalette::warning});
    header->addWidget(symbol);
    header->addWidget(fixedSizeText(localized("Question waiting"), 11.5, QFont::DemiBold, MacContentPalette::ink));
    header->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    m_countdown->setObjectName(u"inline-ask-countdown"_s);
    header->addWidget(m_countdown);
    column->addLayout(header);

    auto* question = fixedSizeText(m_ask.question, 12.5, QFont::Medium, MacContentPalette::ink);
    question->selectable();
    column->addWidget(question);

    auto* answers = new QVBoxLayout;
    answers->setSpacing(5);
    for (qsizetype index = 0; index < m_ask.options.size(); ++index) {
        auto* answer = new AnswerRow(m_ask.options[index], index, std::nullopt, answerMetrics(), &answerFace);
        // The names count from 0 like the indexes: three options give inline-ask-option-0 to
        // inline-ask-option-2.
        answer->setObjectName(u"inline-ask-option-"_s + QString::number(index));
        answer->setTrailingSymbol(u"arrow.right"_s);
        connect(answer, &QAbstractButton::clicked, this, [this, index] { choose(index); });
        answers->addWidget(answer);
        m_answers.append(answer);
    }
    column->addLayout(answers);
    // Sets the first count here instead of leaving it to a tick. A question already past its
    // deadline is hidden at once, and Qt keeps an explicitly hidden child hidden when its parent
    // is shown.
    refreshCountdown();
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
}

// The row state is left unused: these rows look the same hovered or not. Only the glass setting
// changes the fill, 0.06 of the ink on glass and 0.04 elsewhere.
AnswerRowFace MacInlineRichCardAskView::answerFace(const AnswerRowState&, const MacControlEnvironment& environment)
{
    AnswerRowFace face;
    face.fill = environment.ink(environment.glass.isGlass() ? 0.06 : 0.04);
    face.border = environment.colour(MacContentPalette::separator);
    face.title = environment.colour(MacContentPalette::ink);
    face.titleFont = macFont(12, QFont::Medium);
    face.trailingSymbol = environment.colour(MacContentPalette::faint);
    return face;
}

void MacInlineRichCardAskView::refreshCountdown()
{
    // Dividing by 1000.0 keeps the fraction of a second: 2500 ms becomes 2.5, where integer
    // division would give 2.
    m_remaining = remainingSeconds(m_ask.expiresAt.toMSecsSinceEpoch() / 1000.0, m_clock.wallSeconds());
    showCountdown(*m_countdown, m_remaining, UrgentSeconds);
    // Past the deadline the question takes no space; it never comes back.
    if (m_remaining < 1)
        setVisible(false);
}

bool MacInlineRichCardAskView::busy() const
{
    return m_prompt->busy();
}

void MacInlineRichCardAskView::choose(qsizetype index)
{
    m_prompt->choose(index);
}

void MacInlineRichCardAskView::setBusy(bool busy)
{
    // Switches off the rows only; a direct call to choose still reaches the prompt.
    for (AnswerRow* answer : std::as_const(m_answers))
        answer->setEnabled(!busy);
}

QCoro::Task<std::optional<HeldCardAnswer>> MacInlineRichCardAskView::hold(QPointer<MacThreadModel> model,
                                                                          MacAttentionAsk ask, qsizetype index)
{
    if (!model)
        co_return std::nullopt;
    co_return co_await model->holdAskAnswer(std::move(ask), index);
}

QCoro::Task<std::optional<QString>> MacInlineRichCardAskView::deliver(QPointer<MacThreadModel> model,
                                                                      HeldCardAnswer held)
{
    // An empty result means there is no notice text, here because the thread model has gone.
    if (!model)
        co_return std::nullopt;
    // An answer the hub did not confirm is no success: the user is told, as of a failure.
    const bool answered = co_await model->sendHeldAnswer(std::move(held));
    // The thread model answers only yes or no, so every no gets the wording of the unknown result.
    co_return answered ? std::nullopt : cardAnswerNotice(MacCardAnswerResult::unknown);
}

void MacInlineRichCardAskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the environment last stored by the observer set up in the constructor.
    paintPromptSurface(painter, rect(), CornerRadius, m_environment, 1);
}
