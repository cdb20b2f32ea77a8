#pragma once

#include "design/KeyedRows.h"
#include "hub/Z5Questions.h"

#include <QList>
#include <QWidget>

class AnswerRow;
class MacTextLabel;
class QLineEdit;
class QVBoxLayout;
struct Z5AnswerDraft;

// One question of a workspace question request on its card: the header, the question, a row per
// option and, where the question is open to one, the custom-answer field. A new version of the
// question changes in place what differs; an option keeps its row by its label. Texts from the
// request are shown cleaned; a tap reports the option's label as the request holds it.
class Z5QuestionBlock final : public QWidget {
    Q_OBJECT

public:
    explicit Z5QuestionBlock(const Z5Questions::Question& question, QWidget* parent = nullptr);

    const Z5Questions::Question& question() const { return m_question; }
    void setQuestion(const Z5Questions::Question& question);
    // Shows what the draft chose and typed for this question; nothing takes input while submitting.
    void showDraft(const Z5AnswerDraft& draft, bool submitting);

    const QList<AnswerRow*>& options() const { return m_options.rows(); }
    QLineEdit* customField() const { return m_custom; }

Q_SIGNALS:
    void tapped(const QString& label);
    void customAnswerEdited(const QString& text);
    void customFocusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCustomField(bool shown);

    Z5Questions::Question m_question;
    MacTextLabel* m_header;
    MacTextLabel* m_text;
    KeyedRows<QString, AnswerRow*> m_options;
    QVBoxLayout* m_column;
    QLineEdit* m_custom = nullptr;
};
