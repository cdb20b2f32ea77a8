#pragma once

#include "platform/AsyncTask.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class MacButton;
class MacFieldFrame;
class MacGrowingTextEdit;
class MacHubModel;
class MacNewThreadDestination;
class MacNewThreadModel;
class MacPageNoticeSlot;
class MacPanelState;
class MacThreadsModel;
class QVBoxLayout;

// The page that starts a new thread: a destination (machine, project, agent, model), the first
// message and Start. The page makes its own form model when it is built and drops it with the
// page, so every visit starts empty; the machines are loaded once it is first shown, by a task
// that ends with the page. It shows the loading line while machines load, else the form while
// there are machines, else the notice that none can start a thread. Start (Confirm start once the
// hub asked for a confirmation) runs to its end even when the page goes meanwhile; the thread it
// started is selected and takes the place of the top page. The hub and threads models are
// observed, never owned.
class MacNewThreadPage final : public QWidget {
    Q_OBJECT

public:
    enum class State { loading, form, noMachine };

    MacNewThreadPage(MacHubModel* hub, MacThreadsModel* threads, QWidget* parent = nullptr);
    ~MacNewThreadPage() override;

    MacHubModel* hub() const { return m_hub; }
    MacThreadsModel* threads() const { return m_threads; }
    MacNewThreadModel* form() const { return m_form.get(); }
    State state() const;
    MacNewThreadDestination* destination() const { return m_destination; }
    MacGrowingTextEdit* messageField() const { return m_message; }
    MacButton* footerButton() const { return m_footerButton; }
    // The notices of the form, when shown: why the machine cannot start, and the form's problem.
    std::optional<QString> reasonNotice() const;
    std::optional<QString> problemNotice() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeLoading();
    QWidget* makeForm();
    QWidget* makeSection(const QString& title, QWidget* content);
    void refresh();
    void refreshFooter();
    void syncMessage();
    void startPressed();
    static QCoro::Task<> runStart(std::shared_ptr<MacNewThreadModel> form, QPointer<MacThreadsModel> threads,
                                  QPointer<MacPanelState> panel, bool confirmed, CancelToken token);

    MacHubModel* const m_hub;
    MacThreadsModel* const m_threads;
    // Shared with the tasks the page starts, so that a start outlives the page.
    std::shared_ptr<MacNewThreadModel> m_form;
    AsyncTask m_pageTask;
    bool m_pageTaskStarted = false;
    QWidget* m_loading;
    QWidget* m_noMachine;
    QWidget* m_formView = nullptr;
    MacNewThreadDestination* m_destination = nullptr;
    MacPageNoticeSlot* m_reasonSlot = nullptr;
    MacPageNoticeSlot* m_problemSlot = nullptr;
    MacFieldFrame* m_messageFrame = nullptr;
    MacGrowingTextEdit* m_message = nullptr;
    MacButton* m_footerButton;
    bool m_syncingMessage = false;
};
