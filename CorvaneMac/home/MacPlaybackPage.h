#pragma once

#include "shell/MacPageNotice.h"
#include "home/detail/NoticeSlot.h"
#include "home/detail/PlaybackCards.h"
#include "hub/HubState.h"
#include "hub/Pairing.h"
#include "platform/AsyncTask.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacCard;
class MacHubModel;
class MacPageBody;
class MacPanelState;
class MacPicker;
class MacTextLabel;
class QVBoxLayout;

// The playback page: where the persona's voice plays now or played last, which of the hub's
// devices is this computer's relay, whether the hub listens for the wake phrase here, the recent
// voice lines, and Skip. Everything comes from the hub model, redrawn on the event-loop turn after
// it changes; the page's own hub work is the read of this machine's catalog for the wake phrase,
// started afresh for every pairing and machine id and cancelled when the page goes. A relay
// chosen while the pairing changed since the page was drawn is dropped. The models are observed,
// never owned.
class MacPlaybackPage final : public QWidget {
    Q_OBJECT

public:
    // What the now-playing card shows; none: no card.
    struct NowPlaying {
        PlaybackNowPlayingCard::Kind kind = PlaybackNowPlayingCard::Kind::playingHere;
        std::optional<Line> line;
    };

    MacPlaybackPage(MacHubModel* hub, QWidget* parent = nullptr);
    ~MacPlaybackPage() override;

    MacHubModel* hub() const { return m_hub; }

    // The state's devices that can be this computer, in the hub's order.
    static QList<Device> macSpeakers(const HubState& state);
    // A relay choice's title: the name (or, when it cleans to nothing, the id) and the id.
    static QString relayTitle(const Device& device);
    // Agent, project and device name of a line, cleaned, cut and joined by " · ".
    static QString lineSubtitle(const Line& line, const std::optional<HubState>& state);
    // The first of: playing on this computer, the line last played here, nothing while the hub
    // reports no speech, else the hub's report (with its line only when the hub knows who speaks
    // on its selected speaker).
    static std::optional<NowPlaying> nowPlaying(const MacHubModel& hub);

    // The hub's wake-phrase setting for this machine; none while unknown.
    const std::optional<bool>& wakeName() const { return m_wakeName; }
    // The catalog read for the wake phrase has not ended yet.
    bool readingWakeName() const { return !m_wakeTask.isFinished(); }
    // Redraws now what the next event-loop turn would.
    void sync();

    MacPicker* relayPicker() const { return m_relay; }
    MacButton* skipButton() const { return m_skip; }
    MacPageBody* body() const { return m_body; }
    MacCard* waitingCard() const { return m_waiting; }
    MacCard* relayCard() const { return m_relayCard; }
    MacCard* wakeCard() const { return m_wakeCard; }
    PlaybackWakeRow* wakeRow() const { return m_wakeRow; }
    PlaybackNowPlayingCard* nowPlayingCard() const { return m_nowPlaying; }
    PlaybackRecentCard* recentCard() const { return m_recent; }
    MacPageNotice* errorNotice() const { return m_error->notice(); }
    MacPageNotice* footerNotice() const { return m_footer->notice(); }

Q_SIGNALS:
    void wakeNameChanged(const std::optional<bool>& wakeName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Who the wake-phrase read is for.
    struct Scope {
        std::optional<Pairing> pairing;
        std::optional<QString> origin;

        bool operator==(const Scope&) const = default;
    };

    static QCoro::Task<> loadWakeName(QPointer<MacPlaybackPage> page, QPointer<MacHubModel> hub, CancelToken token);
    void setWakeName(const std::optional<bool>& wakeName);
    void scheduleSync();
    void followPanel(MacPanelState* panel);
    void focusRequested();
    void restartWakeTask();
    void syncRelay();
    void syncNowPlaying();
    void syncRecent();
    void syncNotices();
    void chooseRelay(int index);
    MacCard* makeWaitingCard();
    MacCard* makeRelayCard();
    MacCard* makeWakeCard();
    QWidget* makeFooter();

    MacHubModel* const m_hub;
    QPointer<MacPanelState> m_panel;
    MacPageBody* m_body;
    MacCard* m_waiting = nullptr;
    MacCard* m_relayCard = nullptr;
    MacPicker* m_relay = nullptr;
    MacCard* m_wakeCard = nullptr;
    PlaybackWakeRow* m_wakeRow = nullptr;
    PlaybackNowPlayingCard* m_nowPlaying = nullptr;
    std::optional<NoticeSlot> m_error;
    PlaybackRecentCard* m_recent = nullptr;
    std::optional<NoticeSlot> m_footer;
    MacButton* m_skip = nullptr;
    std::optional<std::function<void()>> m_skipAction;

    // The pairing the page was last drawn with; a relay choice is kept only while it holds.
    std::optional<Pairing> m_drawnPairing;
    std::optional<bool> m_wakeName;
    std::optional<Scope> m_wakeScope;
    AsyncTask m_wakeTask;
    bool m_syncScheduled = false;
    bool m_shownOnce = false;
};
