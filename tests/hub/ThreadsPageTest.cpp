#include "hub/ThreadsPage.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray pageWithRow(const char* rowExtra)
{
    return QByteArray(R"({"origin": "m", "archived": "active", "hasMore": false, "threads": [
        {"thread": "t", "title": "T\u0007", "project": "p", "agent": "a", "model": "x", "at": 5,
         "phase": "needs", "archived": false, "settled": true, "pinned": false)")
        + rowExtra + "}]}";
}

} // namespace

TEST(ThreadsPage, rowsAreStrictAndKeptAsSent)
{
    const auto page = ThreadsPage::decode(json(pageWithRow(R"(, "snoozed_until": null)").constData()));
    ASSERT_EQ(page.threads.size(), 1);
    const ThreadsPage::Row& row = page.threads.first();
    EXPECT_EQ(row.title, u"T\u0007"_s);
    EXPECT_EQ(row.phase, ThreadsPage::Row::Phase::needs);
    EXPECT_EQ(row.snoozedUntil, std::nullopt);
    EXPECT_TRUE(row.settled);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    EXPECT_EQ(page.archived, u"active"_s);

    expectFailurePaths<ThreadsPage>({
        {"unknownPhase", pageWithRow(R"(, "phase": "napping")"), u"ThreadsPage.threads[0] > ThreadsPage.Row.phase"_s},
        {"snoozeAsText", pageWithRow(R"(, "snoozed_until": "5")"),
         u"ThreadsPage.threads[0] > ThreadsPage.Row.snoozed_until"_s},
        {"parentAsNumber", pageWithRow(R"(, "parent": 1)"), u"ThreadsPage.threads[0] > ThreadsPage.Row.parent"_s},
        {"pinnedMissing", pageWithRow("").replace(R"(, "pinned": false)", ""),
         u"ThreadsPage.threads[0] > ThreadsPage.Row.pinned"_s},
        {"hasMoreMissing", pageWithRow("").replace(R"("hasMore": false, )", ""), u"ThreadsPage.hasMore"_s},
        {"cursorAsNumber", pageWithRow("").replace(R"("hasMore": false)", R"("hasMore": true, "nextCursor": 3)"),
         u"ThreadsPage.nextCursor"_s},
        {"unknownKeys", pageWithRow(R"(, "future": [1])"), u"ok"_s},
    });
}

TEST(ThreadsPage, everyPhaseDecodes)
{
    using Phase = ThreadsPage::Row::Phase;
    const std::pair<const char*, Phase> phases[] = {
        {"working", Phase::working}, {"needs", Phase::needs}, {"finished", Phase::finished}, {"idle", Phase::idle}};
    for (const auto& [name, phase] : phases) {
        SCOPED_TRACE(name);
        const QByteArray phaseMember = QByteArray(R"(, "phase": ")") + name + '"';
        const QByteArray body = pageWithRow(phaseMember.constData());
        EXPECT_EQ(ThreadsPage::decode(json(body.constData())).threads.first().phase, phase);
    }
}
