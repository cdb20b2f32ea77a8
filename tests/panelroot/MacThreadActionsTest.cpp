#include "panelroot/MacThreadActions.h"
#include "threaddetail/ThreadActionRun.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacThreadActions::Kind;
using Availability = MacThreadActions::Availability;

QList<Kind> kinds(const QList<MacThreadActions::Item>& items)
{
    QList<Kind> all;
    for (const auto& item : items)
        all.append(item.kind);
    return all;
}

// Runs the test in the time zone `zone` (a zone name or a POSIX rule), restoring the old one after.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : m_old(qgetenv("TZ")), m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

}  // namespace

TEST(MacThreadActions, theMenuOffersWhatTheWorkspaceAllowsInOrder)
{
    struct Case {
        const char* name;
        bool pinned;
        Availability available;
        QList<Kind> expected;
    };
    const Case cases[] = {
        {"noDetailOnlyInboxActions", false, {}, {Kind::pin, Kind::settle, Kind::snooze}},
        {"pinnedOffersUnpin", true, {}, {Kind::unpin, Kind::settle, Kind::snooze}},
        {"everything", false,
         {.canRename = true, .restartPrompt = u"go on"_s, .canArchive = true, .listenMode = u"on"_s},
         {Kind::pin, Kind::settle, Kind::snooze, Kind::divider, Kind::rename, Kind::restart, Kind::archive,
          Kind::listen}},
        {"archiveWinsOverUnarchive", false, {.canArchive = true, .canUnarchive = true},
         {Kind::pin, Kind::settle, Kind::snooze, Kind::divider, Kind::archive}},
        {"unarchiveAlone", false, {.canUnarchive = true},
         {Kind::pin, Kind::settle, Kind::snooze, Kind::divider, Kind::unarchive}},
        {"listenOnly", false, {.listenMode = u"auto"_s},
         {Kind::pin, Kind::settle, Kind::snooze, Kind::divider, Kind::listen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kinds(MacThreadActions::items(c.pinned, c.available)), c.expected);
    }

    const auto menu = MacThreadActions::items(false, {.restartPrompt = u"go on"_s, .canArchive = true,
                                                       .listenMode = u"sometimes"_s});
    EXPECT_EQ(menu[0].title, u"Pin"_s);
    EXPECT_EQ(menu[1].title, u"Settle (Mark done)"_s);
    EXPECT_EQ(kinds(menu[2].children), (QList<Kind>{Kind::snoozeHour, Kind::snoozeTomorrow}));
    EXPECT_EQ(menu[2].children[1].title, u"Tomorrow morning"_s);
    EXPECT_EQ(menu[4].value, u"go on"_s) << "the restart carries the prompt of when the menu was built";
    EXPECT_TRUE(menu[5].destructive);
    EXPECT_EQ(menu[5].title, u"Archive thread"_s);
    const auto& modes = menu[6].children;
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[0].title, u"Auto"_s);
    EXPECT_EQ(modes[2].value, u"off"_s);
    for (const auto& mode : modes)
        EXPECT_FALSE(mode.checked) << "an unknown listen value checks no mode";
    EXPECT_TRUE(MacThreadActions::items(false, {.listenMode = u"on"_s})[4].children[1].checked);
}

TEST(MacThreadActions, tomorrowMorningIsNineOClockOfTheNextCalendarDay)
{
    struct Case {
        const char* name;
        const char* zone;
        QDateTime now;
        QDateTime expected;
        qint64 secondsLater;
    };
    // A rule with clock changes at nine: forward on the last Sunday of March (09:00 → 10:00), back on
    // the last Sunday of October (10:00 → 09:00, so 09:00 comes twice).
    const char* nineOClockChanges = "XST-1XDT,M3.5.0/9,M10.5.0/10";
    const Case cases[] = {
        {"halfPastMidnight", "Europe/Berlin", local(2026, 6, 10, 0, 30), local(2026, 6, 11, 9, 0), 32 * 3600 + 1800},
        {"eveningBeforeSpringForward", "America/New_York", local(2026, 3, 7, 21, 0), local(2026, 3, 8, 9, 0),
         11 * 3600},
        {"eveningBeforeFallBack", "America/New_York", local(2026, 10, 31, 21, 0), local(2026, 11, 1, 9, 0),
         13 * 3600},
        {"endOfMonthAndYear", "Europe/Berlin", local(2026, 12, 31, 23, 0), local(2027, 1, 1, 9, 0), 10 * 3600},
        {"nineSkippedTakesTheNextExistingTime", nineOClockChanges, local(2026, 3, 28, 12, 0),
         local(2026, 3, 29, 10, 0), 21 * 3600},
        {"nineTwiceTakesTheFirst", nineOClockChanges, local(2026, 10, 24, 12, 0), QDateTime(), 21 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalZone zone(c.zone);
        const QDateTime now = QDateTime(c.now.date(), c.now.time(), Qt::LocalTime);
        const QDateTime until = MacThreadActions::tomorrowMorning(now);
        EXPECT_EQ(until.toLocalTime().date(), now.date().addDays(1));
        if (c.expected.isValid())
            EXPECT_EQ(until.toLocalTime().time(), QDateTime(c.expected.date(), c.expected.time()).time());
        else
            EXPECT_EQ(until.toLocalTime().time(), QTime(9, 0));
        EXPECT_EQ(now.secsTo(until), c.secondsLater);
    }
}

TEST(MacThreadActions, failureTextsLoseColourSequencesAndInvisibleCharacters)
{
    EXPECT_EQ(threadActionNotice(u"\x1B[31mdenied\x1B[0m"_s), u"denied"_s);
    EXPECT_EQ(threadActionNotice(u"bad\nthing\u200B here\x1B[1;2 q"_s), u"bad thing here"_s);
}

TEST(MacThreadActions, confirmationsSayWhatTheyDo)
{
    SessionCard card;
    card.origin = u"mac-mini"_s;
    card.thread = u"t-1"_s;
    card.label = u"Fix the build"_s;

    const auto restart = MacThreadActions::restartConfirmation(card, u"a\u200Bb\tc\rd\ne 😀"_s);
    EXPECT_EQ(restart.title, u"Restart turn?"_s);
    EXPECT_EQ(restart.message, u"This will interrupt the current turn and restart with the prompt below."_s);
    EXPECT_EQ(restart.payload, u"a\\u{200B}b\\u{0009}c\\u{000D}d\ne 😀"_s);
    EXPECT_EQ(restart.confirm, u"Restart"_s);
    EXPECT_EQ(restart.cancel, u"Cancel"_s);
    EXPECT_TRUE(restart.destructive);
    EXPECT_FALSE(restart.expiresAt);
    ASSERT_TRUE(restart.target);
    EXPECT_TRUE(restart.target->contains(u"mac-mini"_s));

    const auto archive = MacThreadActions::archiveConfirmation(card, true);
    EXPECT_EQ(archive.title, u"Archive thread?"_s);
    EXPECT_EQ(archive.message, u"This thread will move to Archived."_s);
    EXPECT_EQ(archive.confirm, u"Archive"_s);
    EXPECT_TRUE(archive.destructive);
    EXPECT_FALSE(archive.payload);

    const auto unarchive = MacThreadActions::archiveConfirmation(card, false);
    EXPECT_EQ(unarchive.title, u"Unarchive thread?"_s);
    EXPECT_EQ(unarchive.message, u"This thread will return to Active."_s);
    EXPECT_EQ(unarchive.confirm, u"Unarchive"_s);
    EXPECT_FALSE(unarchive.destructive);
}
