/*
 * Keeps the chosen labels and typed texts by question id and derives the answers to send from
 * them. Both tap and edit keep a single-choice question to one source of answer, and answers()
 * applies the same rule once more when it merges the two maps. Completeness is judged from that
 * merged result, so the button and the sent answer agree. After a new revision, keepOffered must
 * run before the answers are read.
 */
#include "attentionviews/Z5AnswerDraft.h"

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

bool Z5AnswerDraft::isMultipleChoice(const Z5Questions::Question& question)
{
    return question.multiSelect == true;
}

bool Z5AnswerDraft::isRequired(const Z5Questions::Question& question)
{
    return question.required != false;
}

bool Z5AnswerDraft::allowsCustomAnswer(const Z5Questions::Question& question)
{
    return question.allowCustomAnswer != false;
}

void Z5AnswerDraft::tap(const Z5Questions::Question& question, const QString& label)
{
    selections[question.id] = question.toggled(label, selections.value(question.id));
    // In answers() typed text wins over a chosen label for single choice, so text left here would
    // override the option just tapped.
    if (!isMultipleChoice(question))
        customAnswers[question.id] = QString();
}

void Z5AnswerDraft::edit(const Z5Questions::Question& question, const QString& text)
{
    customAnswers[question.id] = text;
    // Blank typing keeps the option: with Red chosen, typing two spaces leaves Red, while typing x
    // clears it.
    if (!isMultipleChoice(question) && !trimmedWhiteSpace(text).isEmpty())
        selections[question.id] = QStringList();
}

void Z5AnswerDraft::keepOffered(const Z5Questions::Request& request)
{
    QHash<QString, QStringList> offered;
    QSet<QString> open;
    for (const Z5Questions::Question& question : request.questions) {
        // Questions that share an id pool their labels, as they also share one entry in the draft.
        QStringList& labels = offered[question.id];
        for (const Z5Questions::Question::Option& option : question.options)
            labels.append(option.label);
        if (allowsCustomAnswer(question))
            open.insert(question.id);
    }
    for (auto selection = selections.begin(); selection != selections.end();) {
        // A question that is gone yields an empty list, so all its labels are removed and its
        // entry is erased.
        const QStringList labels = offered.value(selection.key());
        selection->removeIf([&labels](const QString& label) { return !labels.contains(label); });
        // Erasing invalidates the iterator, so the loop steps by what erase returns. If only A is
        // still offered, a selection of A and B becomes A, and a selection of just B loses its
        // entry.
        selection = selection->isEmpty() ? selections.erase(selection) : std::next(selection);
    }
    customAnswers.removeIf(
        [&open](const std::pair<const QString&, QString&>& typed) { return !open.contains(typed.first); });
}

QMap<QString, QStringList> Z5AnswerDraft::answers(const Z5Questions::Request& request) const
{
    QMap<QString, QStringList> made;
    for (const Z5Questions::Question& question : request.questions) {
        QStringList answer = selections.value(question.id);
        // With A and B chosen and " C " typed, multiple choice gives A, B, C and single choice
        // gives C alone; typing "B" under multiple choice adds nothing.
        const QString custom = trimmedWhiteSpaceAndNewlines(customAnswers.value(question.id));
        if (allowsCustomAnswer(question) && !custom.isEmpty()) {
            if (!isMultipleChoice(question))
                answer = QStringList{custom};
            else if (!answer.contains(custom))
                answer.append(custom);
        }
        if (!answer.isEmpty())
            made.insert(question.id, answer);
    }
    return made;
}

bool Z5AnswerDraft::isComplete(const Z5Questions::Request& request) const
{
    // all_of is true for an empty list, so a request without questions is ruled out first.
    if (request.questions.isEmpty())
        return false;
    const QMap<QString, QStringList> made = answers(request);
    return std::ranges::all_of(request.questions, [&made](const Z5Questions::Question& question) {
        return !isRequired(question) || made.contains(question.id);
    });
}

QString Z5AnswerDraft::summary(const Z5Questions::Request& request, const QMap<QString, QStringList>& answers)
{
    QStringList parts;
    // Walks the request because the map is sorted by id, not by the order asked. Cleaning touches
    // only this text; the answers themselves stay as they are.
    for (const Z5Questions::Question& question : request.questions) {
        const QStringList answer = answers.value(question.id);
        if (answer.isEmpty())
            continue;
        QStringList shown;
        for (const QString& each : answer)
            shown.append(sanitizedTerminalText(each));
        parts.append(sanitizedTerminalText(question.question) + u"\n\u2192 "_s + shown.join(u", "_s));
    }
    return parts.join(u"\n\n"_s);
}
