#include "attentionviews/MacZ5QuestionCard.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/detail/AnswerRow.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/PromptSurface.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/AccessibleFactory.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacFieldSurface.h"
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

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 11;
constexpr int Padding = 11;

QString markOf(bool chosen, bool multiple)
{
    if (multiple)
        return chosen ? u"checkmark.square.fill"_s : u"square"_s;
    return chosen ? u"largecircle.fill.circle"_s : u"circle"_s;
}

AnswerRowFace optionFace(const AnswerRowState& state, const MacControlEnvironment& environment)
{
    const bool accent = environment.theme.accentColours;
    const QColor accentInk = environment.colour(environment.theme.swatches.accentInk);
    AnswerRowFace face;
    if (state.chosen) {
        face.fill = accent ? environment.colour(environment.theme.swatches.accentWash) : environment.ink(0.10);
        face.border = accent ? withOpacity(accentInk, 0.6) : environment.ink(0.35);
        face.leadingSymbol = accent ? accentInk : environment.colour(MacPalette::ink);
    } else {
        face.fill = environment.ink(environment.glass.isGlass() ? 0.05 : 0.035);
        face.border = environment.colour(MacPalette::separator);
        face.leadingSymbol = environment.colour(MacPalette::inkTertiary);
    }
    face.title = environment.colour(MacPalette::ink);
    face.titleFont = macFont(12, state.chosen ? QFont::DemiBold : QFont::Medium);
    return face;
}

AnswerRowMetrics optionMetrics()
{
    AnswerRowMetrics metrics;
    metrics.horizontalPadding = 9;
    metrics.verticalPadding = 6.5;
    metrics.leadingPoints = 12;
    metrics.leadingAtTop = true;
    return metrics;
}

}  // namespace

MacZ5QuestionCard::MacZ5QuestionCard(Z5Questions::Request request, MacThreadModel* model,
                                     MacAttentionModel* attention, QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_model(model)
    , m_attention(attention)
    , m_errorLabel(fixedSizeText(QString(), 11, QFont::Normal, MacPalette::danger))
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
    symbol->setInk({MacPalette::warning});
    title->addWidget(symbol);
    title->addWidget(fixedSizeText(localized("Question from agent"), 11.5, QFont::DemiBold, MacPalette::ink));
    title->addStretch(1);
    column->addLayout(title);

    for (const Z5Questions::Question& question : m_request.questions)
        column->addWidget(makeQuestion(question));

    m_errorLabel->setObjectName(u"z5-question-error"_s);
    m_errorLabel->wrapping();
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto* submitRow = new QHBoxLayout;
    submitRow->setSpacing(5);
    submitRow->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    m_progress->hide();
    submitRow->addWidget(m_progress);
    m_submit->setObjectName(u"z5-question-submit"_s);
    connect(m_submit, &QAbstractButton::clicked, this, &MacZ5QuestionCard::submit);
    submitRow->addWidget(m_submit);
    column->addLayout(submitRow);

    refreshChoices();
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
}

MacZ5QuestionCard::~MacZ5QuestionCard()
{
    if (m_model)
        m_model->setIsEditingAuxiliaryTextField(false);
}

QString MacZ5QuestionCard::cleaned(const QString& text)
{
    return sanitizedTerminalText(text);
}

QWidget* MacZ5QuestionCard::makeQuestion(const Z5Questions::Question& question)
{
    auto* block = new QWidget;
    block->setObjectName(u"z5-question-"_s + question.id);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (question.header && !question.header->isEmpty())
        layout->addWidget(fixedSizeText(cleaned(*question.header).toUpper(), 10.5, QFont::Bold, MacPalette::inkSecondary));
    auto* text = fixedSizeText(cleaned(question.question), 12.5, QFont::Medium, MacPalette::ink);
    text->selectable();
    layout->addWidget(text);

    QuestionViews views{question.id, {}, nullptr};
    auto* options = new QVBoxLayout;
    options->setSpacing(5);
    for (const Z5Questions::Question::Option& option : question.options) {
        const std::optional<QString> description =
            option.description && !option.description->isEmpty() ? std::optional(cleaned(*option.description))
                                                                   : std::nullopt;
        auto* row = new AnswerRow(cleaned(option.label), description, optionMetrics(), &optionFace);
        row->setObjectName(u"z5-question-option"_s);
        connect(row, &QAbstractButton::clicked, this,
                [this, id = question.id, label = option.label] { tap(id, label); });
        options->addWidget(row);
        views.options.append(row);
    }
    layout->addLayout(options);
    if (Z5AnswerDraft::allowsCustomAnswer(question)) {
        auto* field = new QLineEdit;
        field->setObjectName(u"z5-question-custom-"_s + question.id);
        field->setPlaceholderText(localized("Other / custom answer…"));
        field->setAccessibleName(localized("Other / custom answer…"));
        field->setFont(macFont(12, QFont::Normal));
        MacFieldSurface::apply(field, MacFieldLook{8, 6, 0, 7, true});
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this,
                [this, id = question.id](const QString& text) { editCustomAnswer(id, text); });
        layout->addWidget(field);
        views.custom = field;
    }
    m_questions.append(views);
    return block;
}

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
    const Z5Questions::Question* tapped = question(questionID);
    if (!tapped || m_submitting)
        return;
    m_draft.tap(*tapped, label);
    refreshChoices();
}

void MacZ5QuestionCard::editCustomAnswer(const QString& questionID, const QString& text)
{
    const Z5Questions::Question* edited = question(questionID);
    if (!edited || m_submitting)
        return;
    m_draft.edit(*edited, text);
    refreshChoices();
}

void MacZ5QuestionCard::refreshChoices()
{
    for (const QuestionViews& views : std::as_const(m_questions)) {
        const Z5Questions::Question* shown = question(views.id);
        const bool multiple = Z5AnswerDraft::isMultipleChoice(*shown);
        const QStringList chosen = m_draft.selections.value(views.id);
        for (qsizetype index = 0; index < views.options.size(); ++index) {
            const bool isChosen = chosen.contains(shown->options[index].label);
            views.options[index]->setChosen(isChosen);
            views.options[index]->setLeadingSymbol(markOf(isChosen, multiple));
            views.options[index]->setEnabled(!m_submitting);
        }
        if (views.custom) {
            const QString typed = m_draft.customAnswers.value(views.id);
            if (views.custom->text() != typed)
                views.custom->setText(typed);
            views.custom->setEnabled(!m_submitting);
        }
    }
    m_submit->setEnabled(!m_submitting && m_draft.isComplete(m_request));
    m_submit->setText(m_submitting ? localized("Submitting…") : localized("Submit Answer"));
    m_progress->setVisible(m_submitting);
}

void MacZ5QuestionCard::submit()
{
    const QMap<QString, QStringList> answers = m_draft.answers(m_request);
    if (answers.isEmpty() || m_submitting)
        return;
    send(answers, std::nullopt);
}

void MacZ5QuestionCard::send(QMap<QString, QStringList> answers, std::optional<UserConfirmation> confirmation)
{
    setSubmitting(true);
    setError(std::nullopt);
    AsyncTask::start("z5 question answer", [card = QPointer(this), model = m_model, attention = m_attention,
                                            request = m_request, answers, confirmation](CancelToken) {
        return run(card, model, attention, request, answers, confirmation);
    });
}

QCoro::Task<> MacZ5QuestionCard::run(QPointer<MacZ5QuestionCard> card, QPointer<MacThreadModel> model,
                                     QPointer<MacAttentionModel> attention, Z5Questions::Request request,
                                     QMap<QString, QStringList> answers, std::optional<UserConfirmation> confirmation)
{
    Outcome outcome;
    try {
        if (!model)
            throw HubError::unauthorized();
        co_await model->answerZ5Question(request.requestId, answers, request.revision, confirmation);
    } catch (const HubError& error) {
        if (error.kind() == HubError::Kind::confirmationRequired && !confirmation)
            outcome.confirmationRequired = true;
        else
            outcome.failure = error.localizedDescription();
    } catch (const CancellationError&) {
        outcome.cancelled = true;  // the pairing changed meanwhile: nothing to say about this answer
    } catch (...) {
        outcome.failure = failureDescription(std::current_exception());
    }
    if (!outcome.cancelled && !outcome.confirmationRequired && !outcome.failure && attention)
        co_await attention->refresh();
    if (card)
        card->finish(answers, outcome);
}

void MacZ5QuestionCard::finish(const QMap<QString, QStringList>& answers, const Outcome& outcome)
{
    setSubmitting(false);
    if (outcome.failure)
        setError(cleaned(*outcome.failure));
    else if (outcome.confirmationRequired)
        presentConfirmation(answers);
}

void MacZ5QuestionCard::presentConfirmation(const QMap<QString, QStringList>& answers)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    if (!panel || !m_model)
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Confirm answer");
    confirmation.message = localized("Review your answer before sending it to this thread.");
    confirmation.target = confirmationTarget(m_model->card());
    confirmation.payload = Z5AnswerDraft::summary(m_request, answers);
    confirmation.confirm = localized("Submit Answer");
    confirmation.cancel = localized("Cancel");
    // What the sheet showed is what goes: the answers as they were submitted, not as the card may
    // hold them by the time the user confirms.
    confirmation.commitConfirmed = [card = QPointer(this), answers](UserConfirmation confirmed) {
        if (card && !card->m_submitting)
            card->send(answers, confirmed);
    };
    panel->present(std::move(confirmation));
}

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

bool MacZ5QuestionCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const QuestionViews& views : std::as_const(m_questions)) {
            if (views.custom != watched)
                continue;
            if (event->type() == QEvent::FocusIn)
                setFocused(views.id);
            else if (m_focused == views.id)
                setFocused(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MacZ5QuestionCard::setFocused(std::optional<QString> questionID)
{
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
