#pragma once

#include "attentionviews/Z5AnswerDraft.h"
#include "design/KeyedRows.h"
#include "design/MacControlState.h"
#include "hub/UserConfirmation.h"
#include "hub/Z5Questions.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class MacAttentionModel;
class MacButton;
class MacProgressGlyph;
class MacTextLabel;
class MacThreadModel;
class QVBoxLayout;
class Z5QuestionBlock;

// One pending question request of a Z5 workspace in an open thread: every question with its
// options (single or multiple choice) and, where allowed, a custom answer, and a Submit button
// that sends the answers through the thread model. When the hub first wants the answer confirmed,
// the panel's confirmation sheet (from the environment) shows a summary of exactly the answers that
// were submitted, and its commit sends those answers again, confirmed. A failure shows under the
// questions with the choices kept. Texts from the request are shown without terminal sequences and
// cleaned; the answers go as the request and the user wrote them, with the revision of the request
// the user was shown. The card keeps its request's identity: a new revision of the request changes
// what differs in place and drops the choices it no longer offers. While a custom answer field has
// the focus, the thread model knows (so a pasted image goes to the field).
class MacZ5QuestionCard final : public QWidget {
    Q_OBJECT

public:
    // The thread model must outlive the card or be gone before it is used; the attention model,
    // refreshed after an answer, may be none.
    MacZ5QuestionCard(Z5Questions::Request request, MacThreadModel* model, MacAttentionModel* attention,
                      QWidget* parent = nullptr);
    ~MacZ5QuestionCard() override;

    const Z5Questions::Request& request() const { return m_request; }
    // A new version of the same request (its requestId).
    void setRequest(const Z5Questions::Request& request);
    const Z5AnswerDraft& draft() const { return m_draft; }
    bool submitting() const { return m_submitting; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& focusedCustomQuestionID() const { return m_focused; }

    // The user's actions: tapping an option, editing a custom answer (of the first question of that
    // id), pressing Submit.
    void tap(const QString& questionID, const QString& label);
    void editCustomAnswer(const QString& questionID, const QString& text);
    void submit();

    // Shown text of the request: terminal sequences removed, then cleaned.
    static QString cleaned(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Z5QuestionBlock* makeQuestion(const Z5Questions::Question& question);
    void syncQuestions();
    const Z5Questions::Question* question(const QString& id) const;
    void tapQuestion(const Z5Questions::Question& question, const QString& label);
    void editQuestion(const Z5Questions::Question& question, const QString& text);
    void refreshChoices();
    void setSubmitting(bool submitting);
    void setError(std::optional<QString> error);
    void setFocused(std::optional<QString> questionID);
    void send(Z5Questions::Request request, QMap<QString, QStringList> answers,
              std::optional<UserConfirmation> confirmation);
    void presentConfirmation(const Z5Questions::Request& request, const QMap<QString, QStringList>& answers);
    // How a submission ended.
    struct Outcome {
        bool cancelled = false;
        bool confirmationRequired = false;
        std::optional<QString> failure;
    };
    void finish(const Z5Questions::Request& request, const QMap<QString, QStringList>& answers,
                const Outcome& outcome);
    static QCoro::Task<> run(QPointer<MacZ5QuestionCard> card, QPointer<MacThreadModel> model,
                             QPointer<MacAttentionModel> attention, Z5Questions::Request request,
                             QMap<QString, QStringList> answers, std::optional<UserConfirmation> confirmation);

    Z5Questions::Request m_request;
    QPointer<MacThreadModel> m_model;
    QPointer<MacAttentionModel> m_attention;
    Z5AnswerDraft m_draft;
    bool m_submitting = false;
    std::optional<QString> m_error;
    std::optional<QString> m_focused;
    QVBoxLayout* m_questionColumn;
    KeyedRows<QString, Z5QuestionBlock*> m_questions;
    MacTextLabel* m_errorLabel;
    MacProgressGlyph* m_progress;
    MacButton* m_submit;
    MacControlEnvironment m_environment;
};
