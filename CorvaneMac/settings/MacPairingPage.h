#pragma once

#include <QWidget>

class MacHubModel;
class MacPageNotice;

// The page that pairs this Mac with a hub, or, verifying, confirms a stored hub address. Its
// content is not built yet; while the keychain cannot be read it says so, since a pairing may be
// stored all the same. The hub model is observed, never owned.
class MacPairingPage final : public QWidget {
    Q_OBJECT

public:
    MacPairingPage(MacHubModel* hub, bool verifying, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    bool verifying() const { return m_verifying; }
    // The notice that the keychain cannot be read; none while it can.
    MacPageNotice* keychainNotice() const { return m_keychainNotice; }

    static QString keychainUnavailableText();

private:
    void refresh();

    MacHubModel* const m_hub;
    const bool m_verifying;
    MacPageNotice* m_keychainNotice = nullptr;  // a child once shown
};
