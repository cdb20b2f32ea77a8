#pragma once

#include "attention/MacAttentionQuestion.h"
#include "design/MacControlState.h"
#include "hub/InboxThread.h"
#include "platform/AsyncTask.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MacAttentionModel;
class QuestionLookups;
class QVBoxLayout;
class NeedsCardHeader;

// One hub-inbox thread on the needs page, waiting or snoozed: a header that says whether the
// thread needs a reply, has an agent question open or was snoozed, names the thread, its machine
// and its agent, and opens the thread when pressed; under it the agent's open question to answer in
// place, or a line saying what became of the question. The card looks its question up each time it
// is shown, through the attention model, taking a turn from the page's lookups so that a long page
// asks the hub a few cards at a time; the last answer stays until the next one arrives.
class MacNeedsCard final : public QWidget {
    Q_OBJECT

public:
    struct Status {
        QString symbol;
        QString text;
        MacPaletteColour colour;
        bool operator==(const Status&) const = default;
    };

    // The attention model must outlive the card or be gone before it is used; `lookups`, when
    // given, must outlive the card.
    MacNeedsCard(MacAttentionModel* attention, InboxThread item, std::function<void(const InboxThread&)> openThread,
                 QuestionLookups* lookups = nullptr, QWidget* parent = nullptr);
    ~MacNeedsCard() override;

    const InboxThread& item() const { return m_item; }
    // Same thread (by id), new details: the texts change; the question is not looked up again.
    void setItem(const InboxThread& item);
    const std::optional<MacAttentionQuestion>& question() const { return m_question; }
    bool lookingUp() const { return !m_lookup.isFinished(); }
    QWidget* header() const;

    // The badge: snoozed first, then a question waiting, else a reply needed.
    static Status status(const InboxThread& item, const std::optional<MacAttentionQuestion>& question);
    // The cleaned machine (trimmed) and the agent's name, joined with " · "; the cleaned origin
    // when both are empty.
    static QString subtitle(const InboxThread& item);
    // The symbol of the kind of machine that the machine's name and the origin suggest.
    static QString deviceSymbol(const InboxThread& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshEnvironment();
    // The texts of the thread, then the status.
    void refreshTexts();
    // The badge and the accessible label, which follow the question.
    void refreshStatus();
    void setQuestion(MacAttentionQuestion question);
    void showQuestion();
    static QCoro::Task<> lookUp(QPointer<MacNeedsCard> card, QPointer<MacAttentionModel> attention,
                                QPointer<QuestionLookups> lookups, InboxThread item, CancelToken token);

    QPointer<MacAttentionModel> m_attention;
    InboxThread m_item;
    const std::function<void(const InboxThread&)> m_openThread;
    QPointer<QuestionLookups> m_lookups;
    NeedsCardHeader* m_header;
    QWidget* m_questionPart = nullptr;
    QVBoxLayout* m_column;
    std::optional<MacAttentionQuestion> m_question;
    QString m_needsTitle;  // the title with its distinguisher, as the accessible label starts
    AsyncTask m_lookup;
    MacControlEnvironment m_environment;
};
