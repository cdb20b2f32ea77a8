#pragma once

#include "design/MacControlState.h"
#include "live/MacPendingRequests.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class Clock;
class MacButton;
class MacPanelState;
class MacTextLabel;

// The home page's banner about agents waiting for the user: how many tool approvals (answered in
// Needs attention) and secret requests (answered on the phone) have not expired yet, with Review
// for approvals and Close. The counts drop by themselves at each expiry: one timer is aimed at the
// next expiry after now, at most a day ahead; times that are not finite are ignored. Close hides
// the banner until the counts change. While the panel is pinned it takes no clicks.
class MacPendingNotice final : public QWidget {
    Q_OBJECT

public:
    struct Counts {
        int approvals = 0;
        int secrets = 0;

        friend bool operator==(const Counts&, const Counts&) = default;
    };

    static constexpr double LongestWaitSeconds = 86400;

    // clock must outlive the notice; its wall time is the current date.
    MacPendingNotice(const Clock& clock, QWidget* parent = nullptr);

    const MacPendingRequests& pending() const { return m_pending; }
    void setPending(const MacPendingRequests& pending);

    // The requests whose expiry lies after now (an expiry equal to now has passed).
    static Counts counts(const MacPendingRequests& pending, double now);
    static QString countText(const Counts& counts);
    static QString subtitle(const Counts& counts);
    static QString symbol(const Counts& counts);
    // The first finite expiry after now, when there is one.
    static std::optional<double> nextExpiry(const MacPendingRequests& pending, double now);
    // The timer's interval for an expiry, in milliseconds: at least 1 and never past a day.
    static int timerInterval(double expiry, double now);

    const Counts& shownCounts() const { return m_counts; }
    bool bannerShown() const;
    const QTimer& expiryTimer() const { return m_timer; }
    MacButton* reviewButton() const { return m_review; }
    MacButton* closeButton() const { return m_close; }
    QWidget* banner() const { return m_banner; }
    // Recounts now, as the timer does.
    void recount();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();
    void followPanel(MacPanelState* panel);
    void refresh();
    void aimTimer(double now);

    const Clock& m_clock;
    MacPendingRequests m_pending;
    std::optional<Counts> m_lastCounts;
    Counts m_counts;
    QTimer m_timer;
    QPointer<MacPanelState> m_panel;
    MacControlEnvironment m_environment;
    QWidget* m_banner;
    QWidget* m_symbol;
    MacTextLabel* m_title;
    MacTextLabel* m_subtitle;
    MacButton* m_review;
    MacButton* m_close;
};
