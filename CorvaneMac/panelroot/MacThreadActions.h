#pragma once

#include "hub/SessionCard.h"
#include "shell/MacPanelConfirmation.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class Clock;
class MacAttentionModel;
class MacPanelState;
class MacThreadModel;
class MacThreadsModel;
class QMenu;

// The "Thread actions" menu of an open thread: inbox actions (pin, settle, snooze) sent at once,
// and the thread actions its workspace offers (rename, restart, archive, unarchive, voice listen),
// of which restart, archive and unarchive are confirmed first in the panel's sheet, whose confirmation
// alone lets them reach the hub as confirmed. Each action is an operation of the thread model; a
// success refreshes the attention model (inbox actions) and the thread history, a failure becomes
// the thread's action notice. Main thread only.
class MacThreadActions final {
public:
    // What the workspace offers, read from the thread model when the menu is built.
    struct Availability {
        bool canRename = false;
        // The prompt a restart would send, present only when the workspace offers restarting.
        std::optional<QString> restartPrompt{};
        bool canArchive = false;
        bool canUnarchive = false;
        // The current listen mode, when the workspace reports one (any text).
        std::optional<QString> listenMode{};

        bool any() const { return canRename || restartPrompt || canArchive || canUnarchive || listenMode; }
    };

    enum class Kind { pin, unpin, settle, snooze, snoozeHour, snoozeTomorrow, divider, rename, restart, archive,
                      unarchive, listen, listenMode };

    struct Item {
        Kind kind = Kind::divider;
        QString title{};
        QString symbol{};
        bool destructive = false;
        // A listen mode's value (and whether it is the current one), or the restart's prompt.
        QString value{};
        bool checked = false;
        QList<Item> children{};

        bool operator==(const Item&) const = default;
    };

    // Every model must outlive the actions; attention may be absent.
    MacThreadActions(MacThreadModel& model, MacThreadsModel& threads, MacAttentionModel* attention,
                     MacPanelState& panel, const Clock& clock);

    static Availability availability(const MacThreadModel& model);
    // The menu for the thread's pin and what its workspace offers, in menu order.
    static QList<Item> items(bool pinned, const Availability& available);
    // 09:00 local time of the calendar day after `now`: the next existing time when 09:00 is skipped
    // that day, the first one when it comes twice.
    static QDateTime tomorrowMorning(const QDateTime& now);
    static MacPanelConfirmation restartConfirmation(const SessionCard& card, const QString& prompt);
    static MacPanelConfirmation archiveConfirmation(const SessionCard& card, bool archive);

    // Fills `menu` with the items for the model's state now; its actions hold copies of this object.
    void fill(QMenu& menu);
    // Runs the item that the user chose (a listen mode carries its value).
    void choose(const Item& item);

private:
    void presentRestart(const QString& prompt);
    void presentArchive(bool archive);

    QPointer<MacThreadModel> m_model;
    QPointer<MacThreadsModel> m_threads;
    QPointer<MacAttentionModel> m_attention;
    MacPanelState* m_panel;
    const Clock* m_clock;
};
