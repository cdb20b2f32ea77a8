/*
 * Builds one page of thread rows and checks that changing the colour scheme after the rows exist
 * gives the same picture as building them in that scheme from the start. rowsPicture fills a
 * RowsPage with bubbles, pending messages, problems, a context strip, a delegated summary and
 * voice cards, lets the events run, switches the scheme and takes the picture. The test calls it
 * twice per look, once with a switch and once without, and compares the two. The clock is fixed
 * and the low-resource flag is set, so the pictures should differ by nothing but the switch.
 */
#include "ThreadRowsHarness.h"

#include "content/MacThreadAttachmentCache.h"
#include "support/RenderScene.h"
#include "threaddetail/MacPendingBubble.h"
#include "threaddetail/MacThreadBubble.h"
#include "threaddetail/MacThreadContextStrip.h"
#include "threaddetail/MacThreadDelegatedSummary.h"
#include "threaddetail/MacThreadProblem.h"
#include "threaddetail/MacThreadVoiceCard.h"

#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The voice cards read this fixed instant as their clock, so their countdown does not depend on
// when the test runs.
const QDateTime Now = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);

// Pass std::nullopt for a delegate without a thread or a provider; the rows below are given
// delegates of both kinds.
ThreadDelegate delegate(const QString& title, const QString& status, std::optional<QString> thread,
                        std::optional<QString> provider)
{
    ThreadDelegate made;
    made.title = title;
    made.status = status;
    made.thread = std::move(thread);
    made.provider = std::move(provider);
    made.role = u"worker"_s;
    return made;
}

// Every row in its states, built in one scheme and shown in another.
QImage rowsPicture(ColourScheme builtIn, ColourScheme shown, bool glass, bool accent, MacThreadAttachmentCache& cache)
{
    RowsPage page(400);
    // The environment is set before the first row is added, so the rows are constructed under
    // builtIn; shown is applied at the very end.
    page.provideScheme(builtIn);
    page.provideTheme(themeWithAccent(accent));
    // Motion could make two pictures taken at different moments differ, which would look like a
    // scheme fault.
    MacEnvironment::write<MacLowResourceKey>(&page, true);
    if (glass)
        page.provideGlass(MacGlassLevel::glass(0.6));

    ThreadMessage user;
    user.id = u"u1"_s;
    user.fromUser = true;
    user.text = u"Can you **fix** the flaky test in `sync.rs`?"_s;
    user.via = u"voice"_s;
    // Local time, unlike Now, so the wall clock reads 9:41 in whatever zone the test runs.
    user.date = QDateTime(QDate(2026, 3, 4), QTime(9, 41));
    page.hold(new MacThreadBubble(cache))->setMessage(user);

    ThreadMessage agent;
    agent.id = u"a1"_s;
    agent.text = u"Found it: the timer raced the socket. See [the fix](https://example.com/fix)."_s;
    agent.shortText = u"Found it: the timer raced the socket."_s;
    agent.date = user.date;
    // One delegate has a thread and a provider, the other has neither.
    agent.run = ThreadRun{u"r1"_s, std::nullopt, std::nullopt,
                          {delegate(u"Run the sync tests"_s, u"running"_s, u"t2"_s, u"codex"_s),
                           delegate(u"Update docs"_s, u"done"_s, std::nullopt, std::nullopt)}};
    auto* reply = page.hold(new MacThreadBubble(cache));
    reply->setMessage(agent);
    reply->setAgent(u"Codex"_s, MacModelBrand::codex);
    reply->setCanOpenDelegates(true);
    // No real pointer moves here, so the enter event is delivered by hand; sendEvent returns after
    // the reply has handled it, which lets the event live on the stack.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(reply, &enter);

    PendingMessage pending;
    pending.id = 1;
    pending.text = u"Also bump the version"_s;
    // The alternatives are converted to State by name because a braced list in a range-for needs
    // one element type. Id and text stay the same, so the bubbles differ by state alone.
    for (PendingMessage::State state : {PendingMessage::State(PendingMessage::Sent{u"Delivered"_s}),
                                        PendingMessage::State(PendingMessage::ConfirmationRequired{}),
                                        PendingMessage::State(PendingMessage::QueuedOffline{}),
                                        PendingMessage::State(PendingMessage::Failed{u"Not sent"_s, u"The hub was busy."_s, true})}) {
        pending.state = state;
        page.hold(new MacPendingBubble(pending));
    }

    page.hold(new MacThreadProblem(ThreadProblem::of(ThreadProblem::Kind::noAnswer), nullptr));
    page.hold(new MacThreadProblem(ThreadProblem::of(ThreadProblem::Kind::gone), nullptr));

    Z5Detail detail;
    detail.model = u"gpt-5-codex"_s;
    // A long branch name makes the strip cope with more text than a short one would in a page made
    // with 400.
    detail.branch = u"fix/flaky-sync-timer-race-in-the-socket-layer"_s;
    detail.runtimeMode = u"full-auto"_s;
    detail.pullRequestDetails = QList{Z5Detail::PullRequest{42, u"https://git.example/pr/42"_s, u"open"_s},
                                      Z5Detail::PullRequest{43, std::nullopt, std::nullopt}};
    auto* strip = page.hold(new MacThreadContextStrip);
    strip->setDetail(detail);
    strip->setBrand(MacModelBrand::codex);
    // The first pull request, 42, is the one with a link; 43 has just its number.
    strip->copyPullRequestLink(detail.pullRequestDetails->first());

    auto* summary = page.hold(new MacThreadDelegatedSummary);
    // Four statuses, paired with the four combinations of having or lacking a thread and a
    // provider.
    summary->setDelegates({delegate(u"Run the sync tests"_s, u"running"_s, u"t2"_s, u"codex"_s),
                           delegate(u"Update docs"_s, u"done"_s, std::nullopt, u"claude"_s),
                           delegate(u"Bench"_s, u"failed"_s, u"t4"_s, std::nullopt),
                           delegate(u"Wait for CI"_s, u"queued"_s, std::nullopt, std::nullopt)});
    summary->setTurns(3);
    summary->setCanOpenDelegates(true);
    // Opened, as the activity is below, so that the contents get into the picture and not just the
    // headings.
    summary->setExpanded(true);
    summary->setActivity({{u"command_execution"_s, u"cargo test -p sync"_s, {}, u"done"_s, Z5Timestamp{u"09:40"_s}},
                          {u"file_change"_s, u"src/sync.rs"_s, {}, {}, {}}});
    summary->setActivityExpanded(true);

    VoiceDraft voice;
    voice.text = u"rm -rf target and run the tests again"_s;
    voice.tripwireRisky = true;
    // The card's clock returns Now on each call, so 1.8 seconds remain however long the rendering
    // takes.
    voice.ends = Now.addMSecs(1800);
    voice.cooldownTotal = 3;
    page.hold(new MacThreadVoiceCard(voice, u"Codex on studio"_s, [] { return Now; }));
    // A draft left at its defaults, without text, beside the risky one above.
    VoiceDraft writing;
    page.hold(new MacThreadVoiceCard(writing, u"Codex"_s, [] { return Now; }));

    page.show();
    // Pending show and layout events run first, so the switch meets rows that have settled in
    // builtIn. Switching earlier could hide a row that fails to update colours it has already
    // worked out.
    QCoreApplication::processEvents();
    page.provideScheme(shown);
    return page.picture();
}

}  // namespace

TEST(ThreadRowsRender, everyRowInBothSchemesOnSolidAndGlass)
{
    // Shared by both pictures of a look and by the four looks.
    MacThreadAttachmentCache cache(1);
    for (const bool glass : {false, true}) {
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            // Accent is tied to glass, which gives four looks instead of eight: plain on solid and
            // accent on glass, each light and dark.
            const bool accent = glass;
            const QString name = u"rows-"_s + (glass ? u"glass-accent-"_s : u"solid-"_s)
                + (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s);
            SCOPED_TRACE(name.toStdString());
            // For dark, the rows are built light and shown dark, then compared with rows built and
            // shown dark.
            const QImage switched = rowsPicture(otherScheme(scheme), scheme, glass, accent, cache);
            // Saved before the comparison, and with EXPECT, so a mismatch still leaves a picture
            // to look at and the other looks still run.
            EXPECT_TRUE(switched.save(renderFolder(u"threaddetail"_s) + u'/' + name + u".png"_s));
            EXPECT_TRUE(sameAsBuiltInScheme(switched, rowsPicture(scheme, scheme, glass, accent, cache),
                                            u"threaddetail"_s, name));
        }
    }
}
