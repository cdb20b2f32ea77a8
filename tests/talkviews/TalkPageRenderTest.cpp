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
        MacPanelRoot::Options options;
        root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{*hubModel, talk, panel, *threads, *attention},
                                              MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                              std::move(options));
        root->resize(408, 560);
        root->show();
        QCoreApplication::processEvents();
        QObject::connect(&talk, &MacPushToTalk::phaseChanged, &panel, &MacPanelState::followTalkPhase);
    }

    // Saves the panel as it is now in every theme; returns the dark frosted picture.
    QImage renderAll(const QString& name)
    {
        const QString dir = renderFolder(u"talkviews"_s);
        QImage first;
        for (const MacGlassTheme theme : {MacGlassTheme::frostedDark, MacGlassTheme::frostedLight, MacGlassTheme::clearGlass}) {
            for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
                source.set(SystemAppearance{scheme});
                appearance.setGlassTheme(theme);
                QCoreApplication::processEvents();
                QImage image(root->size(), QImage::Format_ARGB32_Premultiplied);
                RenderDesktop desktop;
                desktop.resize(root->size());
                desktop.render(&image);
                root->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                const QString file = dir + u"/talk-"_s + name + u"-"_s + rawValue(theme) + u"-"_s
                    + (scheme == ColourScheme::dark ? u"dark"_s : u"light"_s) + u".png"_s;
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
    MacPushToTalkTestPeer::remember(talk, talkPairing());
    MacPushToTalkTestPeer::allowAutoSend(talk);
    MacPushToTalkTestPeer::review(talk, u"Rerun the flaky integration test and tell me what failed."_s, sessions[1],
                                  verdict);
    ASSERT_TRUE(waitUntil([&] { return talk.counting(); }));
    renderAll(u"review-countdown"_s);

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
    auto* review = root->findChild<MacVoiceReview*>();
    ASSERT_NE(review, nullptr);
    review->toggleDraftEditing();
    renderAll(u"review-editing"_s);

    talk.cancel();
    Suggestion held = heldAnswerSuggestion();
    held.verdict = u"send"_s;
    held.heldAnswer->expiresAt = QDateTime::currentDateTimeUtc().addSecs(120);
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
