#include "attention/MacAttentionModel.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "live/MacHubModel.h"
#include "panelroot/MacPanelRoot.h"
#include "platform/RawValue.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/FakeUserServiceProbe.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/RenderScene.h"
#include "support/WaitUntil.h"
#include "talk/TalkControllerFixture.h"
#include "talkviews/MacTalkView.h"
#include "talkviews/MacVoiceReview.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The panel root over real models with the talk controller on fakes, as the application hosts the
// talk page, rendered on a busy desktop in every glass theme, light and dark.
class TalkRenderTest : public TalkControllerFixture {
protected:
    TalkRenderTest()
    {
        MacHubModel::Services services;
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        hubModel = std::make_unique<MacHubModel>(std::move(services));
        threads = std::make_unique<MacThreadsModel>(*hubModel);
        attention = std::make_unique<MacAttentionModel>(*hubModel, clock);
        SessionCard named = sessions[1];
        named.name = u"Fix the flaky build"_s;
        named.agent = u"claude"_s;
        named.machine = u"studio"_s;
        sessions[1] = named;
        sessions.append(talkCard(u"laptop"_s, u"t7"_s));
        sessions.last().name = u"Release notes"_s;
        sessions.last().agent = u"codex"_s;
        sessions.last().machine = u"laptop"_s;
        // Without motion the pictures hold no half-finished fades.
        appearance.setFlag(MacAppearanceFlag::lowResource, true);
        buildRoot();
        QObject::connect(&talk, &MacPushToTalk::phaseChanged, &panel, &MacPanelState::followTalkPhase);
    }

    // A new panel root in the appearance of now, in place of the old one.
    void buildRoot()
    {
        root.reset();
        MacPanelRoot::Options options;
        root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{*hubModel, talk, panel, *threads, *attention},
                                              MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                              std::move(options));
        root->resize(408, 560);
        root->show();
        QCoreApplication::processEvents();
    }

    QImage picture() const
    {
        return renderedOnDesktop(*root);
    }

    // The picture without the countdown bar, which reads the real clock.
    QImage pictureOffTheClock() const
    {
        QImage image = picture();
        if (const auto* bar = root->findChild<QWidget*>(u"voice-cooldown-bar"_s); bar && bar->isVisibleTo(root.get())) {
            QPainter painter(&image);
            painter.fillRect(QRect(bar->mapTo(root.get(), QPoint()), bar->size()), Qt::black);
        }
        return image;
    }

    // Switches to each scheme in turn, the one the page was not built in first, and checks that the
    // panel then looks as one built afresh in that scheme. `again` gives a new panel what the old
    // one's views held of their own (an open editor).
    void expectFollowsSchemeSwitches(const QString& name, const std::function<void()>& again)
    {
        const ColourScheme built = source.current().colourScheme;
        for (const ColourScheme scheme : {otherScheme(built), built}) {
            source.set(SystemAppearance{scheme});
            QCoreApplication::processEvents();
            const QImage switched = pictureOffTheClock();
            const QWidget* focused = QApplication::focusWidget();
            const QString focusName = focused && root->isAncestorOf(focused) ? focused->objectName() : QString();
            buildRoot();
            if (again)
                again();
            QCoreApplication::processEvents();
            // Focus is not what is compared: the new panel's focus goes where the old one's was.
            if (auto* refocused = focusName.isEmpty() ? nullptr : root->findChild<QWidget*>(focusName))
                refocused->setFocus(Qt::OtherFocusReason);
            else if (QWidget* other = QApplication::focusWidget())
                other->clearFocus();
            QCoreApplication::processEvents();
            EXPECT_TRUE(sameAsBuiltInScheme(switched, pictureOffTheClock(), u"talkviews"_s,
                                            u"talk-"_s + name + u"-"_s + schemeName(scheme)));
        }
    }

    static QString schemeName(ColourScheme scheme) { return scheme == ColourScheme::dark ? u"dark"_s : u"light"_s; }

    // Checks that the panel follows scheme switches, then saves it as it is now in every theme, the
    // scheme switched after the page was built; returns the dark frosted picture.
    QImage renderAll(const QString& name, const std::function<void()>& again = {})
    {
        expectFollowsSchemeSwitches(name, again);
        const QString dir = renderFolder(u"talkviews"_s);
        QImage first;
        for (const MacGlassTheme theme : {MacGlassTheme::frostedDark, MacGlassTheme::frostedLight, MacGlassTheme::clearGlass}) {
            for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
                source.set(SystemAppearance{scheme});
                appearance.setGlassTheme(theme);
                QCoreApplication::processEvents();
                const QImage image = picture();
                const QString file = dir + u"/talk-"_s + name + u"-"_s + rawValue(theme) + u"-"_s + schemeName(scheme)
                    + u".png"_s;
                EXPECT_TRUE(image.save(file)) << qPrintable(file);
                EXPECT_GT(distinctColours(image), 50);
                if (first.isNull())
                    first = image;
            }
        }
        return first;
    }

    MacTalkView* page() const { return root->findChild<MacTalkView*>(); }

    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
    std::unique_ptr<MacHubModel> hubModel;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    std::unique_ptr<MacThreadsModel> threads;
    std::unique_ptr<MacAttentionModel> attention;
    MacGlowVisualModel glow;
    std::unique_ptr<MacPanelRoot> root;
};

TEST_F(TalkRenderTest, rendersEveryCapturePhase)
{
    mic = TalkRecorder::Mic::undetermined;
    permissionPending = true;
    preferred = sessions[1];
    talk.setShortcutEscapeHeld(true);
    talk.press(MacTalkInput::shortcut, false);
    talk.release(MacTalkInput::shortcut);
    ASSERT_EQ(talk.phase(), MacTalkPhase::permission);
    ASSERT_NE(page(), nullptr);
    renderAll(u"permission"_s);

    talk.cancel();
    mic = TalkRecorder::Mic::granted;
    preferred.reset();
    advance(1.5);
    visible = false;
    talk.press(MacTalkInput::primary, false);
    talk.release(MacTalkInput::primary);
    ASSERT_EQ(talk.phase(), MacTalkPhase::opening);
    // Held in opening while no surface shows the capture; then recording starts as it does when
    // the page has been shown.
    const QImage opening = renderAll(u"opening"_s);
    ASSERT_EQ(talk.phase(), MacTalkPhase::opening);
    visible = true;
    talk.beginRecording();
    ASSERT_EQ(talk.phase(), MacTalkPhase::recording);
    advance(7);
    recording->onLevel(0.7);
    recording->onPartial(u"tell the build agent to rerun the flaky integration test"_s);
    const QImage recordingImage = renderAll(u"recording"_s);
    EXPECT_NE(recordingImage, opening);

    talk.finishRecording();
    settle();
    ASSERT_EQ(talk.phase(), MacTalkPhase::thinking);
    renderAll(u"thinking"_s);
}

TEST_F(TalkRenderTest, rendersEveryReviewState)
{
    // The countdown's deadline is on the controller's wall clock, the bar reads the real one.
    clock.setWallSeconds(double(QDateTime::currentSecsSinceEpoch()));
    MacTalkHooks hooks = fakeHooks();
    hooks.echoIsVisible = [] { return true; };
    hooks.appIsActive = [] { return true; };
    talk.install(std::move(hooks));
    Suggestion verdict;
    verdict.verdict = u"send"_s;
    verdict.tripwireRisky = false;
    verdict.risky = false;
    verdict.candidates = {sessions[1], sessions[2]};
    // A panel closed over the review pauses its countdown: a new one needs a new countdown.
    const auto countDown = [&] {
        talk.cancel();
        MacPushToTalkTestPeer::remember(talk, talkPairing());
        MacPushToTalkTestPeer::allowAutoSend(talk);
        MacPushToTalkTestPeer::review(talk, u"Rerun the flaky integration test and tell me what failed."_s,
                                      sessions[1], verdict);
        ASSERT_TRUE(waitUntil([&] { return talk.counting(); }));
    };
    countDown();
    renderAll(u"review-countdown"_s, countDown);

    talk.cancel();
    MacPushToTalkTestPeer::remember(talk, talkPairing());
    MacPushToTalkTestPeer::review(talk, u"Ship the release notes."_s, std::nullopt, verdict);
    QCoreApplication::processEvents();
    renderAll(u"review-chooser"_s);

    talk.cancel();
    Suggestion risky = verdict;
    risky.tripwireRisky = true;
    risky.risky = true;
    MacPushToTalkTestPeer::remember(talk, talkPairing());
    MacPushToTalkTestPeer::review(talk, u"rm -rf build and start over"_s, sessions[1], risky);
    renderAll(u"review-risky"_s);
    const auto edit = [this] {
        auto* review = root->findChild<MacVoiceReview*>();
        ASSERT_NE(review, nullptr);
        review->toggleDraftEditing();
    };
    edit();
    renderAll(u"review-editing"_s, edit);

    talk.cancel();
    Suggestion held = heldAnswerSuggestion();
    held.verdict = u"send"_s;
    held.heldAnswer->expiresAt = clock.wallTime().addSecs(120);
    MacPushToTalkTestPeer::review(talk, QString(), std::nullopt, held);
    renderAll(u"review-held-answer"_s);

    talk.cancel();
    MacPushToTalkTestPeer::remember(talk, talkPairing());
    MacPushToTalkTestPeer::review(talk, u"Ship it."_s, sessions[1], verdict);
    MacPushToTalkTestPeer::markUnresolved(talk);
    renderAll(u"review-unresolved"_s);

    talk.cancel();
    MacPushToTalkTestPeer::remember(talk, talkPairing());
    MacPushToTalkTestPeer::review(talk, u"Ship it."_s, sessions[1], verdict);
    MacPushToTalkTestPeer::enter(talk, MacTalkPhase::sending);
    renderAll(u"review-sending"_s);
}

}  // namespace
