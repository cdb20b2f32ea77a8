#pragma once

#include "hub/Z5Questions.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What the user chose and typed for one workspace question request, and the answers that makes:
// per question the chosen option labels (in the order chosen) and the custom answer typed. Pure.
struct Z5AnswerDraft {
    QMap<QString, QStringList> selections;
    QMap<QString, QString> customAnswers;

    // A question is multiple choice when multiSelect is true, required unless required is false, and
    // open to a custom answer unless allowCustomAnswer is false.
    static bool isMultipleChoice(const Z5Questions::Question& question);
    static bool isRequired(const Z5Questions::Question& question);
    static bool allowsCustomAnswer(const Z5Questions::Question& question);

    // Taps an option: toggles it in the selection; for single choice a chosen option also clears the
    // typed answer.
    void tap(const Z5Questions::Question& question, const QString& label);
    // The custom answer was edited; for single choice a typed answer that is not blank clears the
    // chosen option.
    void edit(const Z5Questions::Question& question, const QString& text);
    // Keeps only what a new version of the request still offers: the chosen labels that are still
    // options of their question, and the typed answers of questions still open to one.
    void keepOffered(const Z5Questions::Request& request);
    // Per question id, in the request's order, the non-empty list of answers: the labels chosen
    // (as the request holds them) and the trimmed custom answer, added unless already there for
    // multiple choice, or alone for single choice. Questions without an answer are left out.
    QMap<QString, QStringList> answers(const Z5Questions::Request& request) const;
    // The request has questions and every required one is answered.
    bool isComplete(const Z5Questions::Request& request) const;

    // The answers as the confirmation shows them: per answered question, in the request's order, its
    // cleaned text, a line with "→ " and its answers joined with ", " (each cleaned as shown text),
    // the questions an empty line apart.
    static QString summary(const Z5Questions::Request& request, const QMap<QString, QStringList>& answers);
};
