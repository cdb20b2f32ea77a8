#pragma once

#include "platform/AsyncTask.h"

#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacHubModel;
class MacPageNotice;
class MacTextLabel;
class Pairing;
class QVBoxLayout;

// The rows of the settings page's Microphone section: where the microphone permission stands, the
// hub's note on the voice enrollment, and deleting the enrollment behind a confirmation. The
// permission is read afresh whenever the rows refresh, not observed. A deletion that fails while
// its pairing is still current reports its text through `showIssue`.
class MacMicrophoneRows final : public QWidget {
    Q_OBJECT

public:
    // authorization: the platform's raw microphone status (see MicrophoneAuthorization.h).
    MacMicrophoneRows(MacHubModel* hub, std::function<void(const QString&)> showIssue,
                      std::function<int()> authorization, QWidget* parent = nullptr);

    // The text for a raw authorization status.
    static QString authorizationText(int status);

    MacTextLabel* permission() const { return m_permission; }
    // None while the hub has no note.
    MacPageNotice* voiceprintNotice() const { return m_notice; }
    MacButton* deleteButton() const { return m_delete; }

    void refresh();
    // Presents the delete confirmation for the current pairing while an enrollment can be deleted.
    void confirmDeleteEnrollment();
    // The confirmation's commit: deletes while `pairing` is current, enrolled and reachable.
    void commitDeleteEnrollment(const Pairing& pairing);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshNotice();

    MacHubModel* const m_hub;
    const std::function<void(const QString&)> m_showIssue;
    const std::function<int()> m_authorization;
    MacTextLabel* m_permission;
    QVBoxLayout* m_column;
    MacPageNotice* m_notice = nullptr;
    MacButton* m_delete;
    AsyncTask m_deleteTask;
};
