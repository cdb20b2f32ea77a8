/*
 * Turns the taps and typing on one question request into a draft, and the draft into an answer
 * sent through the thread model. Block signals change the draft, and refreshChoices then brings
 * the blocks, button and progress into line with it. Submitting passes through send, the run task
 * and finish, which unlocks the card and shows a failure or asks for confirmation; a confirmed
 * answer goes round the same path again. While a submission runs, m_submitting holds back edits
 * and further sends. The task works on copies and guarded pointers, so it can outlast the card.
 */
#include "attentionviews/MacZ5QuestionCard.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/PromptSurface.h"
#include "attentionviews/detail/SymbolTag.h"
#include "attentionviews/detail/Z5QuestionBlock.h"
#include "design/AccessibleFactory.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacTextLabel.h"
#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/HubFailureKind.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threads/ConfirmationTarget.h"
#include "threads/MacThreadModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 11;
constexpr int Padding = 11;

}  // namespace

MacZ5QuestionCard::MacZ5QuestionCard(Z5Questions::Request request, MacThreadModel* model, MacAttentionModel* attention,
                                     QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_model(model)
    , m_attention(attention)
    , m_questionColumn(new QVBoxLayout)
    , m_errorLabel(fixedSizeText(QString(), 11, QFont::Normal, MacContentPalette::negative))
    , m_progress(new MacProgressGlyph)
    , m_submit(new MacButton(localized("Submit Answer"), MacPrimaryButtonStyle()))
{
    registerAccessibleInterface<MacZ5QuestionCard, GroupAccessible>();
    setObjectName(u"z5-question-card"_s);
    setAccessibleName(localized("Question from agent"));
    // Its height follows its width: the layout asks heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MacInteractiveRegions::setInteractive(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(9);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* symbol = new SymbolTag(SymbolTagLook::symbol(11.5));
    symbol->setSymbol(u"questionmark.circle.fill"_s);
    symbol->setInk({MacContentPalette::warning});
    title->addWidget(symbol);
    title->addWidget(fixedSizeText(localized("Question from agent"), 11.5, QFont::DemiBold, MacContentPalette::ink));
    title->addStretch(1);
    column->addLayout(title);

    m_questionColumn->setSpacing(9);
    column->addLayout(m_questionColumn);
    // The rows need their column before the first sync, which makes the question blocks.
    m_questions.setColumn(m_questionColumn);
    syncQuestions();

    m_errorLabel->setObjectName(u"z5-question-error"_s);
    m_errorLabel->wrapping();
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto* submitRow = new QHBoxLayout;
    submitRow->setSpacing(5);
    // The spacer takes the spare width, which keeps the progress glyph and the button at the
    // trailing end.
    submitRow->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    m_progress->hide();
    submitRow->addWidget(m_progress);
    m_submit->setObjectName(u"z5-question-submit"_s);
    connect(m_submit, &QAbstractButton::clicked, this, &MacZ5QuestionCard::submit);
    submitRow->addWidget(m_submit);
    column->addLayout(submitRow);

    refreshChoices();
    // paintEvent draws with this stored environment, so it is taken again on each notification.
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
}

MacZ5QuestionCard::~MacZ5QuestionCard()
{
    // A card can go while its custom field has the focus; without this reset the model would go on
    // believing that a field is being edited.
    if (m_model)
        m_model->setIsEditingAuxiliaryTextField(false);
}

QString MacZ5QuestionCard::cleaned(const QString& text)
{
    return sanitizedTerminalText(text);
}

void MacZ5QuestionCard::setRequest(const Z5Questions::Request& request)
{
    // An unchanged request leaves the draft, the blocks and the focus as they are.
    if (request == m_request)
        return;
    m_request = request;
    // The draft is pruned before refreshChoices runs, so the blocks and the Submit button are
    // never worked out from labels that the new revision dropped. A submission already under way
    // keeps its own copy of the old request.
    m_draft.keepOffered(m_request);
    syncQuestions();
    // A custom field that went with its question took the focus with it.
    const bool fieldFocused = std::ranges::any_of(m_questions.rows(), [](const Z5QuestionBlock* block) {
        return block->customField() && block->customField()->hasFocus();
    });
    // This check comes after the sync, when the remaining rows are known. A block may have no
    // custom field at all, hence the null test above.
    if (!fieldFocused)
        setFocused(std::nullopt);
    refreshChoices();
}

void MacZ5QuestionCard::syncQuestions()
{
    // Blocks are matched by question id: the first function gives the key, the second makes a
    // block for a new id, and the third updates a block that stays, so its widget survives a new
    // revision.
    m_questions.sync(
        m_request.questions, [](const Z5Questions::Question& question) { return question.id; },
        [this](const Z5Questions::Question& question) { return makeQuestion(question); },
        [](Z5QuestionBlock* block, const Z5Questions::Question& question) { block->setQuestion(question); });
}

Z5QuestionBlock* MacZ5QuestionCard::makeQuestion(const Z5Questions::Question& question)
{
    auto* block = new Z5QuestionBlock(question);
    // A block answers for the question it shows now: two questions may share an id.
    connect(block, &Z5QuestionBlock::tapped, this,
            [this, block](const QString& label) { tapQuestion(block->question(), label); });
    connect(block, &Z5QuestionBlock::customAnswerEdited, this,
            [this, block](const QString& text) { editQuestion(block->question(), text); });
    // When the focus moves from the field of q1 to that of q2, the two signals may come in either
    // order. If q2 has already reported, m_focused is q2, and the late loss from q1 must not clear
    // it; hence the comparison.
    connect(block, &Z5QuestionBlock::customFocusChanged, this, [this, block](bool focused) {
        const QString id = block->question().id;
        if (focused)
            setFocused(id);
        else if (m_focused == id)
            setFocused(std::nullopt);
    });
    return block;
}

// The pointer goes into m_request, so it holds only until the request is replaced. An unknown id
// gives null, which tap and editCustomAnswer ignore.
const Z5Questions::Question* MacZ5QuestionCard::question(const QString& id) const
{
    for (const Z5Questions::Question& each : m_request.questions) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

void MacZ5QuestionCard::tap(const QString& questionID, const QString& label)
{
    if (const Z5Questions::Question* tapped = question(questionID))
        tapQuestion(*tapped, label);
}

void MacZ5QuestionCard::editCustomAnswer(const QString& questionID, const QString& text)
{
    if (const Z5Questions::Question* edited = question(questionID))
        editQuestion(*edited, text);
}

void MacZ5QuestionCard::tapQuestion(const Z5Questions::Question& question, const QString& label)
{
    // The draft stays frozen during a submission, so after a failure the card still holds the
    // choices that were sent.
    if (m_submitting)
        return;
    m_draft.tap(question, label);
    refreshChoices();
}

void MacZ5QuestionCard::editQuestion(const Z5Questions::Question& question, const QString& text)
{
    if (m_submitting)
        return;
    m_draft.edit(question, text);
    refreshChoices();
}

// Has to run after every change to the draft, the request or m_submitting, because the button's
// state is worked out here and nowhere else.
void MacZ5QuestionCard::refreshChoices()
{
    for (Z5QuestionBlock* block : m_questions.rows())
        block->showDraft(m_draft, m_submitting);
    m_submit->setEnabled(!m_submitting && m_draft.isComplete(m_request));
    m_submit->setText(m_submitting ? localized("Submitting…") : localized("Submit Answer"));
    m_progress->setVisible(m_submitting);
}

void MacZ5QuestionCard::submit()
{
    const QMap<QString, QStringList> answers = m_draft.answers(m_request);
    // A request with only optional questions counts as complete with nothing chosen, so the button
    // can be enabled while there is no answer; nothing is sent then.
    if (answers.isEmpty() || m_submitting)
        return;
    send(m_request, answers, std::nullopt);
}

// Serves both the first attempt, without a confirmation, and the repeat after the sheet, with one.
// The card is locked before the task starts, so a second press finds m_submitting set.
void MacZ5QuestionCard::send(Z5Questions::Request request, QMap<QString, QStringList> answers,
                             std::optional<UserConfirmation> confirmation)
{
    setSubmitting(true);
    setError(std::nullopt);
    AsyncTask::start(
        "z5 question answer",
        [card = QPointer(this), model = m_model, attention = m_attention, request = std::move(request), answers,
         confirmation](CancelToken) { return run(card, model, attention, request, answers, confirmation); });
}

// Static and with all parameters by value: they live in the coroutine's frame across each
// co_await, where a reference or a bare this could dangle once the card is gone.
QCoro::Task<> MacZ5QuestionCard::run(QPointer<MacZ5QuestionCard> card, QPointer<MacThreadModel> model,
                                     QPointer<MacAttentionModel> attention, Z5Questions::Request request,
                                     QMap<QString, QStringList> answers, std::optional<UserConfirmation> confirmation)
{
    Outcome outcome;
    try {
        // A thread model that is gone takes the same path as a hub error and ends as failure text
        // on the card.
        if (!model)
            throw HubError::unauthorized();
        co_await model->answerZ5Question(request.requestId, answers, request.revision, confirmation);
    } catch (const HubError& error) {
        // Only an unconfirmed attempt may lead to the sheet. If the hub asks again although a
        // confirmation was sent, that counts as a failure, so the user is not led round in a loop
        // of sheets.
        if (error.kind() == HubError::Kind::confirmationRequired && !confirmation)
            outcome.confirmationRequired = true;
        else
            outcome.failure = error.localizedDescription();
    } catch (const CancellationError&) {
        outcome.cancelled = true;  // the pairing changed meanwhile: nothing to say about this answer
    } catch (...) {
        outcome.failure = failureDescription(std::current_exception());
    }
    // Reached only after the handlers, since co_await is not allowed inside a catch block. The
    // card stays locked during this refresh, because finish comes after it.
    if (!outcome.cancelled && !outcome.confirmationRequired && !outcome.failure && attention)
        co_await attention->refresh();
    // The card may have been destroyed during either wait.
    if (card)
        card->finish(request, answers, outcome);
}

void MacZ5QuestionCard::finish(const Z5Questions::Request& request, const QMap<QString, QStringList>& answers,
                               const Outcome& outcome)
{
    // Unlocks for every outcome, and before the sheet is presented, because the sheet's commit
    // sends only while no submission is running. Success and cancellation need nothing more here.
    setSubmitting(false);
    if (outcome.failure)
        setError(cleaned(*outcome.failure));
    else if (outcome.confirmationRequired)
        presentConfirmation(request, answers);
}

void MacZ5QuestionCard::presentConfirmation(const Z5Questions::Request& request,
                                            const QMap<QString, QStringList>& answers)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    // Without a panel to show the sheet or a model to name the target, the card just stays
    // unlocked with its choices kept.
    if (!panel || !m_model)
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Confirm answer");
    confirmation.message = localized("Review your answer before sending it to this thread.");
    confirmation.target = confirmationTarget(m_model->card());
    confirmation.payload = Z5AnswerDraft::summary(request, answers);
    confirmation.confirm = localized("Submit Answer");
    confirmation.cancel = localized("Cancel");
    // What the sheet showed is what goes: the answers as they were submitted, to the revision they
    // were made for, not as the card may hold them by the time the user confirms.
    confirmation.commitConfirmed = [card = QPointer(this), request, answers](UserConfirmation confirmed) {
        // The sheet can outlive the card, and another submission may have started while it was
        // open; in both cases the confirmed answer is dropped.
        if (card && !card->m_submitting)
            card->send(request, answers, confirmed);
    };
    panel->present(std::move(confirmation));
}

// The flag is changed only here, so the blocks, the button text and the progress glyph always
// follow it.
void MacZ5QuestionCard::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    refreshChoices();
}

void MacZ5QuestionCard::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

void MacZ5QuestionCard::setFocused(std::optional<QString> questionID)
{
    // The model hears only of changes. Moving from q1 to q2 passes this test and reports true
    // again, while a repeated loss of focus reports nothing.
    if (questionID == m_focused)
        return;
    m_focused = std::move(questionID);
    if (m_model)
        m_model->setIsEditingAuxiliaryTextField(m_focused.has_value());
}

void MacZ5QuestionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPromptSurface(painter, rect(), CornerRadius, m_environment, 1);
}
