#pragma once

#include "design/MacControlState.h"
#include "shell/MacPanelConfirmation.h"
#include "threads/MacApprovalRequest.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class BoundedTextBox;
class Clock;
class MacButton;
class MacTextLabel;
class SecondTicker;
class SymbolTag;

// One pending tool approval: the tool, its project and machine, the tool's input, the seconds left
// and the Deny and Approve controls. Deny answers at once; Approve first asks in the panel's
// confirmation sheet (from the environment) and answers only when the user confirms there. The host
// sends the answer and reports its failures; the card only shows, counts down, confirms and calls.
// While an answer runs, and once no time is left, both controls are off. Texts from the request are
// cleaned and cut; the input is shown (and handed to the sheet) with every hidden character written
// out, so that nothing in it can disguise what will run.
class MacApprovalCardView final : public QWidget {
    Q_OBJECT

public:
    // Sends the answer (true approves); never throws.
    using AnswerAction = std::function<QCoro::Task<>(bool approve)>;

    // The clock must outlive the card.
    MacApprovalCardView(MacApprovalRequest approval, std::optional<QString> machineName, AnswerAction onAnswer,
                        const Clock& clock, QWidget* parent = nullptr);
    ~MacApprovalCardView() override;

    const MacApprovalRequest& approval() const { return m_approval; }
    void setMachineName(const std::optional<QString>& machineName);
    bool busy() const { return m_busy; }
    // The whole seconds left at the last tick.
    qint64 remaining() const { return m_remaining; }

    // The project and machine line: the cleaned project, and the host's machine name unless it is
    // blank (spaces and tabs), else the cleaned origin; empty parts left out, joined with " · ".
    static QString subtitle(const MacApprovalRequest& approval, const std::optional<QString>& machineName);
    // The sheet that asks before an approval, without its commit.
    static MacPanelConfirmation approvalConfirmation(const MacApprovalRequest& approval);

    // Deny's action: answers false at once.
    void deny();
    // Approve's action: presents the confirmation whose commit answers true.
    void requestApproval();
    // What each second's tick does: counts the seconds left again and turns the controls off at 0.
    void refreshCountdown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();
    void setBusy(bool busy);
    void refreshControls();
    void startAnswer(bool approve);
    static QCoro::Task<> answer(QPointer<MacApprovalCardView> card, AnswerAction action, bool approve);

    const MacApprovalRequest m_approval;
    std::optional<QString> m_machineName;
    const AnswerAction m_onAnswer;
    const Clock& m_clock;
    SymbolTag* m_tool;
    MacTextLabel* m_subtitle;
    SymbolTag* m_countdown;
    QWidget* m_inputFrame;
    BoundedTextBox* m_input;
    MacButton* m_deny;
    MacButton* m_approve = nullptr;
    SymbolTag* m_iphoneNotice = nullptr;
    SecondTicker* m_ticker;
    MacControlEnvironment m_environment;
    bool m_busy = false;
    qint64 m_remaining = 0;
};
