#pragma once

#include "hub/MacPairPhoneResponse.h"
#include "platform/AsyncTask.h"

#include <QImage>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class HubClient;
class MacButton;
class MacHubModel;
class MacTextLabel;
class PairPhoneQRCode;
class Pasteboard;
class QStackedLayout;

// The page that pairs an iPhone with this computer's hub: it asks the hub for a phone pairing
// link and shows it as a QR code, offers to copy it, to mint one for a further iPhone, or to have
// the hub enable HTTPS first. The phone is never contacted. The link and its token reach neither a
// log nor the accessibility tree. The models are observed, never owned.
class MacPairPhonePage final : public QWidget {
    Q_OBJECT

public:
    // What to ask the hub for; a new id always starts a new load.
    struct Request {
        enum class Action { mint, enableHTTPS };

        QUuid id = QUuid::createUuid();
        Action action = Action::mint;
        bool replace = true;

        // Only "mint" and "enable_https" name an action.
        static std::optional<Action> actionFromRaw(QStringView raw);
        static QString rawValue(Action action);
        bool operator==(const Request&) const = default;
    };

    // What the page shows.
    struct PairingState {
        enum class Kind { loading, ready, enable, unavailable };

        Kind kind = Kind::loading;
        // ready
        QString link;
        QImage image;
        std::optional<QString> hubURL;
        // enable
        MacPairPhoneResponse response;
        // unavailable
        QString message;
    };

    // How long a copied link stays on the clipboard.
    static constexpr std::chrono::seconds CopyLifetime{60};

    // `pasteboard` outlives the page; none: the link cannot be copied.
    MacPairPhonePage(MacHubModel* hub, Pasteboard* pasteboard, QWidget* parent = nullptr);
    ~MacPairPhonePage() override;

    MacHubModel* hub() const { return m_hub; }
    const Request& request() const { return m_request; }
    const PairingState& state() const { return m_state; }
    bool copied() const { return m_copied; }

    // Asks the hub for a phone pairing link (the long time-out when it is to enable HTTPS).
    static QCoro::Task<MacPairPhoneResponse> sendPairPhone(HubClient client, Request request, CancelToken token);
    // The QR code of `link`, one pixel per module, dark on white, without a margin; none for an
    // empty link or one the encoder refuses.
    static QImage qrImage(const QString& link);
    // The download page of the tailnet software that "Get Tailscale" opens.
    static QUrl tailscaleDownloadURL();

    void newRequest(bool enable);
    void retry();
    void copyLink(const QString& link);

    static QString failedText();
    static QString hubFailedText();

Q_SIGNALS:
    // The shown state or the copy button changed.
    void stateChanged();

private:
    void load();
    static QCoro::Task<> runLoad(QPointer<MacPairPhonePage> page, Request request, CancelToken token);
    void setState(PairingState state);
    void stateFromResponse(const MacPairPhoneResponse& response);
    void goBack();
    void refresh();
    QWidget* makeReady();
    QWidget* makeEnable();
    QWidget* makeUnavailable();
    QWidget* makeFooter();

    MacHubModel* const m_hub;
    Pasteboard* const m_pasteboard;
    Request m_request;
    PairingState m_state;
    bool m_copied = false;
    AsyncTask m_load;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_ready = nullptr;
    QWidget* m_enable = nullptr;
    QWidget* m_unavailable = nullptr;
    PairPhoneQRCode* m_code = nullptr;
    MacTextLabel* m_hubURL = nullptr;
    MacButton* m_copy = nullptr;
    MacTextLabel* m_enableMessage = nullptr;
    MacTextLabel* m_proposedURL = nullptr;
    MacTextLabel* m_unavailableMessage = nullptr;
};
