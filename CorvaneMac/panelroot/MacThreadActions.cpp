/*
 * Turns the state of an open thread into a menu and carries out the entry picked from it.
 * availability() reads what the thread offers, items() makes a plain list of entries from that,
 * and fill() builds the Qt menu, where each action holds a copy of this object and hands its entry
 * to choose(). From there an entry starts an operation at once, switches on renaming, or puts up a
 * confirmation whose callback starts the operation later. Operations run as coroutines through
 * runAction(), which holds the models as QPointers because they can go away while it waits.
 */
#include "panelroot/MacThreadActions.h"

#include "attention/MacAttentionModel.h"
#include "design/MacSymbol.h"
#include "hub/DisplayText.h"
#include "hub/EscapedInvisibleScalar.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "shell/MacPanelState.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"
#include "threads/ConfirmationTarget.h"
#include "threaddetail/ThreadActionRun.h"

#include <QMenu>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacThreadActions::Kind;
using Item = MacThreadActions::Item;

constexpr qint64 HourSeconds = 3600;
const QTime Morning(9, 0);

// `value` is what setListen() gets and what the reported mode is compared with; `title` is only
// shown.
struct ListenMode {
    const char16_t* value;
    const char16_t* title;
};
// Shown as they are: these titles are the modes' own names.
constexpr ListenMode ListenModes[] = {{u"auto", u"Auto"}, {u"on", u"On"}, {u"off", u"Off"}};

Item item(Kind kind, const char* title, const char16_t* symbol)
{
    Item made;
    made.kind = kind;
    made.title = localized(title);
    made.symbol = QString::fromUtf16(symbol);
    return made;
}

using Operation = ThreadOperation;

// Runs one action: on success the inbox actions refresh the attention model first, then every
// action refreshes the thread history; a failure becomes the thread's notice and nothing follows.
QCoro::Task<> runAction(QPointer<MacThreadModel> model, QPointer<MacThreadsModel> threads,
                        QPointer<MacAttentionModel> attention, Operation operation, bool inbox)
{
    const bool done = co_await runThreadAction(model, std::move(operation));
    if (!done)
        co_return;
    // Tested here, after the wait above: the model may have been destroyed meanwhile, and the
    // QPointer is then null.
    if (inbox && attention)
        co_await attention->refresh();
    if (threads)
        co_await threads->history().refresh();
}

// The first instant of `day` whose local time is at least `time`, found between `from` and `to`.
QDateTime firstLocalAtOrAfter(const QDate& day, QTime time, QDateTime from, QDateTime to)
{
    // The search needs an answer that stays true once it turns true, so an instant past the end of
    // `day` counts as reached too.
    const auto reached = [&](const QDateTime& instant) {
        const QDateTime local = instant.toLocalTime();
        return local.date() > day || (local.date() == day && local.time() >= time);
    };
    // Binary search over whole seconds. `to` is taken as reached without being tested, so it is
    // the result when no earlier second qualifies.
    qint64 low = from.toSecsSinceEpoch();
    qint64 high = to.toSecsSinceEpoch();
    while (low < high) {
        // Rounds down, so `middle` stays below `high` and either branch shrinks the range: with
        // low 10 and high 11 it is 10, and the loop ends at 10 or 11.
        const qint64 middle = low + (high - low) / 2;
        if (reached(QDateTime::fromSecsSinceEpoch(middle, Qt::UTC)))
            high = middle;
        else
            low = middle + 1;
    }
    return QDateTime::fromSecsSinceEpoch(low, Qt::UTC).toLocalTime();
}

}  // namespace

MacThreadActions::MacThreadActions(MacThreadModel& model, MacThreadsModel& threads, MacAttentionModel* attention,
                                   MacPanelState& panel, const Clock& clock)
    : m_model(&model), m_threads(&threads), m_attention(attention), m_panel(&panel), m_clock(&clock)
{
}

MacThreadActions::Availability MacThreadActions::availability(const MacThreadModel& model)
{
    const auto& detail = model.z5Detail();
    // Without a detail or an action list this is empty, and the flags read from it stay false. The
    // listen mode depends on the detail alone, so it can be offered when no action is.
    const QStringList actions = detail && detail->actions ? *detail->actions : QStringList();
    Availability available;
    available.canRename = actions.contains(u"rename"_s);
    if (actions.contains(u"restart"_s))
        available.restartPrompt = model.restartPrompt();
    available.canArchive = actions.contains(u"archive"_s);
    available.canUnarchive = actions.contains(u"unarchive"_s);
    if (detail)
        available.listenMode = detail->listen;
    return available;
}

QList<MacThreadActions::Item> MacThreadActions::items(bool pinned, const Availability& available)
{
    // The first entry names the change, not the state: a pinned thread gets Unpin.
    QList<Item> menu{pinned ? item(Kind::unpin, "Unpin", u"pin.slash") : item(Kind::pin, "Pin", u"pin"),
                     item(Kind::settle, "Settle (Mark done)", u"checkmark.circle")};
    Item snooze = item(Kind::snooze, "Snooze", u"clock");
    snooze.children = {item(Kind::snoozeHour, "1 hour", u""), item(Kind::snoozeTomorrow, "Tomorrow morning", u"")};
    menu.append(snooze);
    // Each thing any() counts adds an entry below, so the divider is never the last line of the
    // menu. A default Item is a divider.
    if (available.any())
        menu.append(Item{});
    if (available.canRename)
        menu.append(item(Kind::rename, "Rename thread\u2026", u"pencil"));
    if (available.restartPrompt) {
        // The restart sends the prompt as it was when the menu was built.
        Item restart = item(Kind::restart, "Restart turn", u"arrow.counterclockwise");
        restart.value = *available.restartPrompt;
        menu.append(restart);
    }
    // Archive wins when both are offered, so the menu shows one of the two at most.
    if (available.canArchive) {
        Item archive = item(Kind::archive, "Archive thread", u"archivebox");
        archive.destructive = true;
        menu.append(archive);
    } else if (available.canUnarchive) {
        menu.append(item(Kind::unarchive, "Unarchive thread", u"tray.and.arrow.up"));
    }
    if (available.listenMode) {
        Item listen = item(Kind::listen, "Voice Listen", u"waveform");
        for (const ListenMode& mode : ListenModes) {
            const QString value = QString::fromUtf16(mode.value);
            Item choice;
            choice.kind = Kind::listenMode;
            choice.title = QString::fromUtf16(mode.title);
            choice.value = value;
            // Compared as exact text: a reported "on" ticks On, while a mode outside the table
            // leaves all the choices unticked.
            choice.checked = value == *available.listenMode;
            listen.children.append(choice);
        }
        menu.append(listen);
    }
    return menu;
}

QDateTime MacThreadActions::tomorrowMorning(const QDateTime& now)
{
    // The day comes from the local calendar, not from adding 24 hours: at 23:50 on a Friday the
    // result is Saturday's 09:00, little more than nine hours away.
    const QDate tomorrow = now.toLocalTime().date().addDays(1);
    // 09:00 read with each of the day's UTC offsets; the ones that really are 09:00 there exist.
    const int earlyOffset = QDateTime(tomorrow, QTime(0, 0)).offsetFromUtc();
    const int lateOffset = QDateTime(tomorrow, QTime(23, 59)).offsetFromUtc();
    // The wall time 09:00 labelled as UTC; taking an offset away gives the real instant. With an
    // offset of 7200 seconds that is 07:00 UTC.
    const QDateTime asUtc(tomorrow, Morning, Qt::UTC);
    std::optional<QDateTime> first;
    for (const int offset : {earlyOffset, lateOffset}) {
        const QDateTime instant = asUtc.addSecs(-offset);
        const QDateTime local = instant.toLocalTime();
        // Converting back proves that the offset holds at that instant. When the clock goes back
        // from +2 h to +1 h over 09:00, both 07:00 and 08:00 UTC read 09:00, and the earlier one
        // is kept.
        if (local.date() == tomorrow && local.time() == Morning && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return first->toLocalTime();
    // Skipped by a clock change: the first existing time after it.
    const QDateTime a = asUtc.addSecs(-earlyOffset);
    const QDateTime b = asUtc.addSecs(-lateOffset);
    // If the clock jumps from 08:30 to 09:30 as the offset goes from 0 to +1 h, the two readings
    // are 08:00 and 09:00 UTC, local 08:00 and 10:00. The search between them stops at 08:30 UTC,
    // which is 09:30 local.
    return firstLocalAtOrAfter(tomorrow, Morning, std::min(a, b), std::max(a, b));
}

// Goes by code points, not UTF-16 units, so a character stored as a surrogate pair is escaped or
// kept as a whole.
static QString visibleScalars(const QString& text)
{
    QString shown;
    for (const char32_t codePoint : text.toUcs4())
        shown += escapedInvisibleScalar(codePoint);
    return shown;
}

MacPanelConfirmation MacThreadActions::restartConfirmation(const SessionCard& card, const QString& prompt)
{
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Restart turn?");
    confirmation.message = localized("This will interrupt the current turn and restart with the prompt below.");
    confirmation.target = confirmationTarget(card);
    // Escaped for display only: presentRestart() sends the prompt as it came.
    confirmation.payload = visibleScalars(prompt);
    confirmation.confirm = localized("Restart");
    confirmation.cancel = localized("Cancel");
    confirmation.destructive = true;
    return confirmation;
}

MacPanelConfirmation MacThreadActions::archiveConfirmation(const SessionCard& card, bool archive)
{
    MacPanelConfirmation confirmation;
    confirmation.title = archive ? localized("Archive thread?") : localized("Unarchive thread?");
    confirmation.message = archive ? localized("This thread will move to Archived.")
                                   : localized("This thread will return to Active.");
    confirmation.target = confirmationTarget(card);
    confirmation.confirm = archive ? localized("Archive") : localized("Unarchive");
    confirmation.cancel = localized("Cancel");
    confirmation.destructive = archive;
    return confirmation;
}

void MacThreadActions::fill(QMenu& menu)
{
    if (!m_model)
        return;
    // A std::function because the lambda calls itself for submenus. The actions do not hold it, so
    // its reference captures need to last only for this call.
    const std::function<void(QMenu&, const QList<Item>&)> add = [&](QMenu& into, const QList<Item>& items) {
        for (const Item& each : items) {
            if (each.kind == Kind::divider) {
                into.addSeparator();
                continue;
            }
            // An entry with children becomes a submenu and gets no handler, so Snooze and Voice
            // Listen themselves never reach choose() from here.
            if (!each.children.isEmpty()) {
                QMenu* sub = into.addMenu(macSymbol(each.symbol), each.title);
                add(*sub, each.children);
                continue;
            }
            QAction* action = into.addAction(macSymbol(each.checked ? u"checkmark"_s : each.symbol), each.title);
            action->setProperty("destructive", each.destructive);
            // Each action keeps its own copy, so the menu may outlive this object.
            QObject::connect(action, &QAction::triggered, &menu, [actions = *this, each]() mutable { actions.choose(each); });
        }
    };
    // Pin state and offers are read once, so an open menu does not follow later changes of the
    // model.
    add(menu, items(m_model->isPinned(), availability(*m_model)));
}

void MacThreadActions::choose(const Item& chosen)
{
    if (!m_model)
        return;
    // The task gets copies of the pointers and not `this`, because the menu action that holds this
    // copy may be deleted before the task is done.
    const auto start = [this](Operation operation, bool inbox) {
        AsyncTask::start("thread action", [model = m_model, threads = m_threads, attention = m_attention,
                                           operation, inbox](CancelToken) {
            return runAction(model, threads, attention, operation, inbox);
        });
    };
    switch (chosen.kind) {
    case Kind::pin:
    case Kind::unpin: {
        const bool pinned = chosen.kind == Kind::pin;
        start([pinned](MacThreadModel& model) { return model.setPinned(pinned, std::nullopt); }, true);
        return;
    }
    case Kind::settle:
        start([](MacThreadModel& model) { return model.settle(std::nullopt); }, true);
        return;
    case Kind::snoozeHour:
    case Kind::snoozeTomorrow: {
        // Read when the entry is chosen, not when the menu was built: at 14:20 "1 hour" gives
        // 15:20, however long the menu stood open.
        const QDateTime now = m_clock->wallTime();
        const QDateTime until = chosen.kind == Kind::snoozeHour ? now.addSecs(HourSeconds) : tomorrowMorning(now);
        start([until](MacThreadModel& model) { return model.snooze(until, std::nullopt); }, true);
        return;
    }
    case Kind::rename:
        // Nothing is sent here. The draft is set first, so it already holds the current name when
        // the rename state is switched on.
        m_model->setRenameDraft(m_model->card().displayName());
        m_model->setShowingRename(true);
        return;
    case Kind::restart:
        presentRestart(chosen.value);
        return;
    case Kind::archive:
    case Kind::unarchive:
        presentArchive(chosen.kind == Kind::archive);
        return;
    case Kind::listenMode: {
        const QString mode = chosen.value;
        // False leaves out the attention refresh; a success still refreshes the history.
        start([mode](MacThreadModel& model) { return model.setListen(mode); }, false);
        return;
    }
    // Listed so that the switch names every kind; these have nothing to run.
    case Kind::snooze:
    case Kind::listen:
    case Kind::divider:
        return;
    }
}

// Expects a live m_model, which choose() has tested.
void MacThreadActions::presentRestart(const QString& prompt)
{
    MacPanelConfirmation confirmation = restartConfirmation(m_model->card(), prompt);
    // The callback may run after this object is gone, so it owns copies of the pointers and the
    // prompt. The confirmation it receives is handed on to restart().
    confirmation.commitConfirmed = [model = m_model, threads = m_threads, attention = m_attention,
                                    prompt](UserConfirmation confirmed) {
        AsyncTask::start("restart turn", [=](CancelToken) {
            return runAction(model, threads, attention,
                             [prompt, confirmed](MacThreadModel& thread) { return thread.restart(prompt, confirmed); },
                             false);
        });
    };
    m_panel->present(std::move(confirmation));
}

void MacThreadActions::presentArchive(bool archive)
{
    MacPanelConfirmation confirmation = archiveConfirmation(m_model->card(), archive);
    // The same words that availability() looks for in the workspace's action list.
    const QString action = archive ? u"archive"_s : u"unarchive"_s;
    confirmation.commitConfirmed = [model = m_model, threads = m_threads, attention = m_attention,
                                    action](UserConfirmation confirmed) {
        AsyncTask::start("archive thread", [=](CancelToken) {
            return runAction(model, threads, attention,
                             [action, confirmed](MacThreadModel& thread) {
                                 return thread.performAction(action, std::nullopt, confirmed);
                             },
                             false);
        });
    };
    m_panel->present(std::move(confirmation));
}
