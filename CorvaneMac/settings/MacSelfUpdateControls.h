#pragma once

#include "update/MacSelfUpdater.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacTextLabel;
class QProgressBar;

// The buttons, progress bar and status line through which the user starts, follows, cancels and
// retries a self-update. It keeps nothing of its own: everything follows the updater's phase in
// place. "Update & Relaunch" is the default action, so Return presses it while it shows.
class MacSelfUpdateControls final : public QWidget {
    Q_OBJECT

public:
    // The release offered, its package and the installed version, which Update & Relaunch and Try
    // Again start the updater with.
    struct Offer {
        ReleaseVersion release;
        UpdatePackage package;
        std::optional<ReleaseVersion> current;
    };

    MacSelfUpdateControls(MacSelfUpdater* installer, Offer offer, std::function<void()> openWebsite,
                          QWidget* parent = nullptr);

    // The section offers another release.
    void setOffer(Offer offer);
    const Offer& offer() const { return m_offer; }

    // The status line's text for a phase; none while idle.
    static std::optional<QString> statusText(const MacSelfUpdater::Phase& phase);

    MacButton* relaunchButton() const { return m_relaunch; }
    MacButton* cancelButton() const { return m_cancel; }
    MacButton* retryButton() const { return m_retry; }
    MacButton* websiteButton() const { return m_website; }
    QProgressBar* progressBar() const { return m_progress; }
    MacTextLabel* statusLine() const { return m_status; }

private:
    void start();
    void refresh();

    QPointer<MacSelfUpdater> m_installer;
    Offer m_offer;
    std::function<void()> m_openWebsite;
    MacButton* m_relaunch;
    MacButton* m_cancel;
    MacButton* m_retry;
    MacButton* m_website;
    QProgressBar* m_progress;
    MacTextLabel* m_status;
};
