#pragma once

#include "platform/AsyncTask.h"

#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacHubModel;
class MacPanelState;
class MacTextLabel;
class Pairing;

// The rows of the settings page's Connection section: the paired hub's address, the entries to
// phone pairing and to pairing, and forgetting the connection behind a confirmation. They follow
// the hub model in place. The panel is the one the environment provides when a button is used.
// A forget that fails on the stored pairing reports its text through `showIssue`; one overtaken by
// another pairing says nothing.
class MacConnectionRows final : public QWidget {
    Q_OBJECT

public:
    MacConnectionRows(MacHubModel* hub, std::function<void(const QString&)> showIssue, QWidget* parent = nullptr);

    // The three focus targets, each named as its identifier; the first two only while shown.
    MacButton* pairPhoneButton() const { return m_pairPhone; }
    MacButton* pairButton() const { return m_pair; }
    MacButton* forgetButton() const { return m_forget; }
    MacTextLabel* address() const { return m_address; }

    // What forgetting the connection to `pairing` means, as its confirmation says.
    static QString forgetConnectionMessage(const std::optional<Pairing>& pairing);

    void openPairing();
    void openPairPhone();
    // Presents the forget confirmation for the pairing current now.
    void confirmForgetConnection();
    // The confirmation's commit: forgets `pairing` while it still is the current one.
    void forgetConnection(const std::optional<Pairing>& pairing);
    // The pairing the rows act on: the accepted one, else the one awaiting confirmation.
    std::optional<Pairing> currentPairing() const;

private:
    void refresh();
    MacPanelState* panel() const;

    MacHubModel* const m_hub;
    const std::function<void(const QString&)> m_showIssue;
    QWidget* m_paired;
    MacTextLabel* m_address;
    MacButton* m_pairPhone;
    MacButton* m_pair;
    MacButton* m_forget;
    AsyncTask m_forgetTask;
};
