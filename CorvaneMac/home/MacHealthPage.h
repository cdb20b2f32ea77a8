#pragma once

#include "design/MacPalette.h"
#include "home/detail/NoticeSlot.h"
#include "shell/MacPageNotice.h"
#include "live/MacServiceStatus.h"
#include "platform/AsyncTask.h"

#include <QPointer>
#include <QWidget>

class MacButton;
class MacCard;
class MacHubModel;
class MacPageBody;
class MacTextLabel;
class QVBoxLayout;
class HealthStatusRow;

// The health page: the hub this computer is paired with (or the one awaiting confirmation),
// whether the hub answers, and whether the relay and speaker agents run as systemd user units;
// the hub's error as a notice. Refresh asks the hub and the service manager again at once; Close
// closes the panel. Everything shown comes from the hub model, which keeps it across pages, so a
// Refresh whose page went away still publishes what it found. The models are observed, never owned.
class MacHealthPage final : public QWidget {
    Q_OBJECT

public:
    // What a status row shows: a text, a symbol and their colour.
    struct Look {
        QString text;
        QString symbol;
        MacPaletteColour colour;

        bool operator==(const Look&) const = default;
    };

    MacHealthPage(MacHubModel* hub, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    static Look hubLook(bool reachable);
    static Look agentLook(MacServiceStatus::State state);

    // A Refresh is running.
    bool refreshing() const { return m_refreshing; }
    // Re-reads the hub state and asks about the local agents at the same time; publishes their
    // states when both are done. Ignored while one runs.
    void refresh();

    MacButton* refreshButton() const { return m_refresh; }
    MacButton* closeButton() const { return m_close; }
    MacPageBody* body() const { return m_body; }
    // The error notice shown now, if any.
    MacPageNotice* notice() const { return m_noticeSlot->notice(); }

Q_SIGNALS:
    void refreshingChanged(bool refreshing);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> runRefresh(QPointer<MacHubModel> hub, QPointer<MacHealthPage> page, CancelToken token);
    void setRefreshing(bool refreshing);
    void sync();
    void syncNotice();
    QWidget* makeConnectionCard();
    QWidget* makeFooter();

    MacHubModel* const m_hub;
    MacPageBody* m_body;
    MacCard* m_pairedCard = nullptr;
    MacTextLabel* m_address = nullptr;
    HealthStatusRow* m_hubRow = nullptr;
    HealthStatusRow* m_relayRow = nullptr;
    HealthStatusRow* m_speakerRow = nullptr;
    std::optional<NoticeSlot> m_noticeSlot;
    MacButton* m_refresh = nullptr;
    MacButton* m_close = nullptr;
    bool m_refreshing = false;
    bool m_shownOnce = false;
};
