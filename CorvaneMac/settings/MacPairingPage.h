#pragma once

#include "hub/Pairing.h"
#include "platform/AsyncTask.h"
#include "shell/MacPanelFocusFollower.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MacButton;
class MacDisclosureFlag;
class MacHubModel;
class MacPageNotice;
class MacPanelState;
class MacSymbolLabel;
class MacTextLabel;
class Pasteboard;
class QLineEdit;
class QVBoxLayout;

// The page that pairs this Mac with a hub: a pasted pairing link or a typed address and device
// token, reviewed in the panel's confirmation, then tested, stored and adopted by the hub model.
// Verifying, it shows the stored pairing that waits for confirmation, to confirm or forget. It also
// offers to remove a stored pairing the hub model did not load. The page holds no pairing of its
// own; while the user has input or a connect runs, the panel keeps it (pairingWork). While the
// keychain cannot be read it says so, since a pairing may be stored all the same. The hub model and
// the pasteboard are observed, never owned; the token never reaches a log or the accessibility tree.
class MacPairingPage final : public QWidget {
    Q_OBJECT

public:
    // `pasteboard` outlives the page; none: nothing can be pasted.
    MacPairingPage(MacHubModel* hub, Pasteboard* pasteboard, bool verifying, QWidget* parent = nullptr);
    ~MacPairingPage() override;

    MacHubModel* hub() const { return m_hub; }
    bool verifying() const { return m_verifying; }
    // The notice that the keychain cannot be read; none while it can.
    MacPageNotice* keychainNotice() const { return m_keychainNotice; }

    QString address() const;
    QString token() const;
    const std::optional<QString>& issue() const { return m_issue; }
    bool working() const { return m_working; }
    // Work the panel must not throw away: a connect, or text in either field.
    bool hasInput() const;
    // The stored pairing awaiting confirmation, on the verify page only.
    std::optional<Pairing> pendingPairing() const;
    // The forget button's title; empty when the page offers none.
    QString forgetTitle() const;

    void pastePairingLink();
    void reviewAddress();
    // The review's commit: acts only while the stored pairing is still `current` and the fields
    // still make `candidate`.
    void connect(std::optional<Pairing> current, Pairing candidate);
    void startPairing(Pairing candidate);
    void confirmPendingPairing(Pairing pending);
    void cancel();
    void requestForget();
    // The forget confirmation's commit: acts only while the stored pairing is still `target`.
    void forget(std::optional<Pairing> target);
    // Cancels a connect and empties the page; the help keeps its state.
    void reset();
    void focusFirstControl();

    static QString keychainUnavailableText();
    static QString notALinkText();
    static QString verifyFailedText();
    static QString forgetFailedText();

Q_SIGNALS:
    // The fields, the notice or the working state changed.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildFooter();
    void followPanel(MacPanelState* panel);
    void refresh();
    void refreshKeychainNotice();
    void setIssue(std::optional<QString> issue);
    void setWorking(bool working);
    void syncPairingWork();
    static QCoro::Task<> runPairing(QPointer<MacPairingPage> page, Pairing candidate, CancelToken token);
    static QCoro::Task<> runForget(QPointer<MacPairingPage> page, std::optional<Pairing> target);
    // The pairing in force: the hub model's pairing, else the one awaiting confirmation.
    std::optional<Pairing> currentPairing() const;

    MacHubModel* const m_hub;
    Pasteboard* const m_pasteboard;
    const bool m_verifying;
    MacPanelFocusFollower m_focus;
    QPointer<MacPanelState> m_panel;
    std::optional<QString> m_issue;
    bool m_working = false;
    AsyncTask m_operation;
    AsyncTask m_forget;
    MacDisclosureFlag* const m_showsPairHelp;
    bool m_shownOnce = false;

    QVBoxLayout* m_content = nullptr;
    MacPageNotice* m_keychainNotice = nullptr;  // a child once shown
    QWidget* m_card = nullptr;
    MacTextLabel* m_cardAddress = nullptr;
    QWidget* m_form = nullptr;
    MacSymbolLabel* m_playback = nullptr;
    QWidget* m_pairHelp = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_token = nullptr;
    MacPageNotice* m_notice = nullptr;
    QWidget* m_progress = nullptr;
    MacButton* m_forgetButton = nullptr;
    MacButton* m_cancel = nullptr;
    MacButton* m_confirm = nullptr;
    MacButton* m_review = nullptr;
};
