/*
 * Builds and updates the widget for one question: the constructor lays out header, text and option
 * rows once, then setQuestion fills them and can be called again for a newer version. The owner
 * follows with showDraft, which applies selections, typed text and the submitting state. Control
 * flows outward through signals only: taps and edits are reported, and the block changes its marks
 * when a draft is shown. Labels are cleaned for display, while matching and reporting use the raw
 * ones from m_question.
 */
#include "attentionviews/detail/Z5QuestionBlock.h"

#include "attentionviews/Z5AnswerDraft.h"
#include "attentionviews/detail/AnswerRow.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "design/MacFieldSurface.h"
#include "design/MacPaletteAliases.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The shape tells the kind of question: squares where several options can be chosen, circles where
// one excludes the others.
QString markOf(bool chosen, bool multiple)
{
    if (multiple)
        return chosen ? u"checkmark.square.fill"_s : u"square"_s;
    return chosen ? u"largecircle.fill.circle"_s : u"circle"_s;
}

// Passed to every row as a function, so a row can ask for its colours again from its own state and
// environment.
AnswerRowFace optionFace(const AnswerRowState& state, const MacControlEnvironment& environment)
{
    // Without accent colours a chosen row stands out by stronger neutral ink instead: a 0.10 fill
    // rather than 0.035 or 0.05.
    const bool accent = environment.theme.accentColours;
    const QColor accentInk = environment.colour(environment.theme.swatches.accentInk);
    AnswerRowFace face;
    if (state.chosen) {
        face.fill = accent ? environment.colour(environment.theme.swatches.accentWash) : environment.ink(0.10);
        face.border = accent ? withOpacity(accentInk, 0.6) : environment.ink(0.35);
        face.leadingSymbol = accent ? accentInk : environment.colour(MacContentPalette::ink);
    } else {
        face.fill = environment.ink(environment.glass.isGlass() ? 0.05 : 0.035);
        face.border = environment.colour(MacContentPalette::separator);
        face.leadingSymbol = environment.colour(MacContentPalette::faint);
    }
    face.title = environment.colour(MacContentPalette::ink);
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

// A missing and an empty description both give nothing, so the row gets no detail text in either
// case.
std::optional<QString> shownDescription(const Z5Questions::Question::Option& option)
{
    if (!option.description || option.description->isEmpty())
        return std::nullopt;
    return sanitizedTerminalText(*option.description);
}

}  // namespace

Z5QuestionBlock::Z5QuestionBlock(const Z5Questions::Question& question, QWidget* parent)
    : QWidget(parent)
    , m_header(fixedSizeText(QString(), 10.5, QFont::Bold, MacContentPalette::muted))
    , m_text(fixedSizeText(QString(), 12.5, QFont::Medium, MacContentPalette::ink))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"z5-question-"_s + question.id);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_column->addWidget(m_header);
    m_text->selectable();
    m_column->addWidget(m_text);
    // The options have a column of their own, which sets its own spacing and lets the custom
    // field, appended to m_column later, land below them.
    auto* options = new QVBoxLayout;
    options->setSpacing(5);
    m_column->addLayout(options);
    m_options.setColumn(options);
    // Comes after setColumn because it already creates the option rows.
    setQuestion(question);
}

void Z5QuestionBlock::setQuestion(const Z5Questions::Question& question)
{
    // Stored first: showCustomField names the field after the id in m_question, and showDraft
    // later matches against these options.
    m_question = question;
    const bool headed = question.header && !question.header->isEmpty();
    m_header->setText(headed ? sanitizedTerminalText(*question.header).toUpper() : QString());
    m_header->setVisible(headed);
    m_text->setText(sanitizedTerminalText(question.question));
    // The raw label is the key, so a row whose label is still offered is kept and only its detail
    // is renewed; the later loop sets title and position.
    m_options.sync(
        question.options, [](const Z5Questions::Question::Option& option) { return option.label; },
        [this](const Z5Questions::Question::Option& option) {
            auto* row = new AnswerRow(sanitizedTerminalText(option.label), 0, shownDescription(option), optionMetrics(),
                                      &optionFace);
            row->setObjectName(u"z5-question-option"_s);
            // The label is copied into the handler because the option reference is gone by the
            // time of a click. It is the raw label, the form showDraft looks for in the
            // selections.
            connect(row, &QAbstractButton::clicked, this, [this, label = option.label] { Q_EMIT tapped(label); });
            return row;
        },
        [](AnswerRow* row, const Z5Questions::Question::Option& option) { row->setDetail(shownDescription(option)); });
    // Runs over every row, since a kept row may have moved when options were added or removed. It
    // relies on rows and options having the same order.
    for (qsizetype position = 0; position < m_options.size(); ++position)
        m_options[position]->setAnswer(sanitizedTerminalText(question.options[position].label), position);
    showCustomField(Z5AnswerDraft::allowsCustomAnswer(question));
}

void Z5QuestionBlock::showCustomField(bool shown)
{
    // An existing field is left alone when it is still wanted, so a new version of the question
    // does not lose typed text or focus.
    if (shown == (m_custom != nullptr))
        return;
    if (!shown) {
        delete m_custom;
        // showDraft and eventFilter test this pointer, so it must not outlive the field.
        m_custom = nullptr;
        return;
    }
    m_custom = new QLineEdit;
    m_custom->setObjectName(u"z5-question-custom-"_s + m_question.id);
    m_custom->setPlaceholderText(localized("Other / custom answer…"));
    m_custom->setAccessibleName(localized("Other / custom answer…"));
    m_custom->setFont(macFont(12, QFont::Normal));
    MacFieldSurface::apply(m_custom, MacFieldLook{8, 6, 0, 7, true});
    // QLineEdit has no signal for gaining focus, so its focus events are watched here.
    m_custom->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so showDraft filling the field is
    // not reported back as an answer.
    connect(m_custom, &QLineEdit::textEdited, this, &Z5QuestionBlock::customAnswerEdited);
    m_column->addWidget(m_custom);
}

void Z5QuestionBlock::showDraft(const Z5AnswerDraft& draft, bool submitting)
{
    const bool multiple = Z5AnswerDraft::isMultipleChoice(m_question);
    // A question the draft has no entry for yields an empty list, which leaves every row unchosen.
    const QStringList chosen = draft.selections.value(m_question.id);
    for (qsizetype position = 0; position < m_options.size(); ++position) {
        AnswerRow* row = m_options[position];
        const bool isChosen = chosen.contains(m_question.options[position].label);
        row->setChosen(isChosen);
        row->setLeadingSymbol(markOf(isChosen, multiple));
        row->setEnabled(!submitting);
    }
    if (m_custom) {
        const QString typed = draft.customAnswers.value(m_question.id);
        // Setting the same text again would move the cursor to the end while the user types in the
        // middle.
        if (m_custom->text() != typed)
            m_custom->setText(typed);
        m_custom->setEnabled(!submitting);
    }
}

bool Z5QuestionBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_custom && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Q_EMIT customFocusChanged(event->type() == QEvent::FocusIn);
    // The event is only observed; passing it on lets the field handle its focus as usual.
    return QWidget::eventFilter(watched, event);
}
