/*
 * Takes pictures of the attention views in four looks and checks that switching the colour scheme
 * at run time gives the same result as building in that scheme. For each look a view is built in
 * the opposite scheme, switched, pictured and destroyed, then built afresh and compared. The
 * appearance source is a fake that the tests set, and the preferences turn motion off, so a
 * picture depends on the look and the served data. Hub data has to be stubbed and read before the
 * views are built, because the builders run twice per look.
 */
#include "AttentionViewsFixture.h"
#include "support/AccessibleNames.h"
#include "attentionviews/MacApprovalCardView.h"
#include "attentionviews/MacNeedsCard.h"
#include "attentionviews/MacNeedsPage.h"
#include "attentionviews/MacThreadPromptsView.h"
#include "attentionviews/MacZ5QuestionCard.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacWindowBackdrop.h"
#include "panelroot/MacPanelRoot.h"
#include "platform/RawValue.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/FakeAppearanceSource.h"
#include "support/RenderScene.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"

#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

// The four looks a picture is taken in: light and dark, each on glass and on solid surfaces (the
// desktop asks for reduced transparency).
struct Look {
    // Goes into the trace and the picture's file name, so it has to be unique within Looks or one
    // picture would overwrite another.
    const char* name;
    ColourScheme scheme;
    // Becomes the system's wish for reduced transparency.
    bool solid;
};
constexpr Look Looks[] = {
    {"glass-dark", ColourScheme::dark, false},
    {"glass-light", ColourScheme::light, false},
    {"solid-dark", ColourScheme::dark, true},
    {"solid-light", ColourScheme::light, true},
};

// Takes the scheme apart from the look, so that a view can be built in the opposite scheme with
// the same transparency. Going from one to the other then changes the scheme alone.
SystemAppearance systemOf(const Look& look, ColourScheme scheme)
{
    SystemAppearance system{scheme};
    system.reduceTransparency = look.solid;
    return system;
}

// A window of the panel's make holding one view on the panel's body, as the panel shows its pages.
class ViewWindow {
public:
    // The appearance in force now decides the backdrop's level, so setLook() has to run before a
    // window is made.
    ViewWindow(MacAppearancePreferences& appearance, MacApplicationAppearance& system, MacPanelState& panel,
               QWidget* view, QSize size)
        : m_content(new QWidget)
        , m_backdrop(new MacPanelBackdrop(nullptr, m_content))
        , m_window(appearance, system, m_content)
    {
        // Set on the window so that the view inside finds the panel state there, as it would under
        // the panel root.
        MacEnvironment::write<MacPanelStateKey>(&m_window, &panel);
        auto* layout = new QVBoxLayout(m_content);
        layout->setContentsMargins(12, 16, 12, 16);
        layout->addWidget(view);
        layout->addStretch(1);
        m_backdrop->setCornerRadius(MacPanelRoot::CornerRadius);
        m_backdrop->setLevel(MacWindowBackdrop::glassLevel(system.current(), appearance.backdropOpacity()));
        // Forced on, so that a picture does not depend on whether the test's window really gets
        // the focus.
        m_backdrop->setFocused(true);
        m_window.resize(size);
        m_window.show();
        // The backdrop is not in the layout, so it is sized by hand, after show() has given the
        // content its size. Lowering it puts it behind the view, its sibling.
        m_backdrop->setGeometry(m_content->rect());
        m_backdrop->lower();
        QCoreApplication::processEvents();
    }

    const QWidget* content() const { return m_content; }

    // Paints a desktop first and the window over it, so that glass has something to show through.
    // A new QImage starts with undefined pixels, so the desktop has to be drawn at the window's
    // full size. With DrawChildren alone the window's own background is left out and does not hide
    // the desktop.
    QImage picture()
    {
        QImage image(m_window.size(), QImage::Format_ARGB32_Premultiplied);
        RenderDesktop desktop;
        desktop.resize(m_window.size());
        desktop.render(&image);
        m_window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

private:
    // Members are built in the order declared here: the backdrop and the window both take
    // m_content, so it has to come first.
    QWidget* m_content;
    MacPanelBackdrop* m_backdrop;
    MacWindowBackdrop m_window;
};

// Pictures of the attention views in every look, written to renders/attentionviews/ for review.
// Each is taken of a view built in the other colour scheme and switched to its own, which must then
// look as one built in that scheme.
class AttentionViewsRenderTest : public AttentionViewsFixture {
protected:
    AttentionViewsRenderTest()
    {
        // Without motion no fade is half done when a picture is taken.
        appearance.setFlag(MacAppearanceFlag::lowResource, true);
        // Fixes the glass theme, so that the pictures do not hang on the preference's default.
        appearance.setGlassTheme(MacGlassTheme::frostedDark);
    }

    // Handles pending events before returning, so that widgets already on show have taken in the
    // new look before the next picture.
    void setLook(const Look& look, ColourScheme scheme)
    {
        source.set(systemOf(look, scheme));
        QCoreApplication::processEvents();
    }

    // Builds with `make` in the other scheme, switches, and compares with a fresh build; saves the
    // picture of each look.
    void renderEveryLook(const QString& name, const std::function<std::unique_ptr<ViewWindow>()>& make)
    {
        // For glass-dark, the first view is built on light glass and switched to dark, then the
        // second is built on dark glass; both pictures should match.
        for (const Look& look : Looks) {
            SCOPED_TRACE(look.name);
            setLook(look, otherScheme(look.scheme));
            std::unique_ptr<ViewWindow> switched = make();
            setLook(look, look.scheme);
            const QImage picture = switched->picture();
            // The picture is a value of its own, so the first window can go before the second is
            // built, and the two are never on show together.
            switched.reset();
            std::unique_ptr<ViewWindow> fresh = make();
            // Every control a screen reader reaches has a name and a role.
            expectEveryControlNamed(fresh->content());
            // An expectation, not an assertion, so that the picture is still saved when the
            // comparison fails and can be looked at.
            EXPECT_TRUE(sameAsBuiltInScheme(picture, fresh->picture(), u"attentionviews"_s,
                                            name + u"-"_s + QString::fromLatin1(look.name)));
            const QString file = renderFolder(u"attentionviews"_s) + u'/' + name + u'-' + QString::fromLatin1(look.name)
                + u".png"_s;
            EXPECT_TRUE(picture.save(file)) << qPrintable(file);
            // Two blank pictures would compare as equal; asking for more than 50 colours shows
            // that something was really drawn.
            EXPECT_GT(distinctColours(picture), 50);
        }
    }

    // system keeps to this source, so source is declared before it and is destroyed after it.
    FakeAppearanceSource source{SystemAppearance{ColourScheme::dark}};
    MacApplicationAppearance system{source};
    MacAppearancePreferences appearance{defaults};
};

// Two contrasting requests: a shell command that may be approved from the desktop, and a file edit
// that may not.
MacApprovalRequest renderApproval(bool desktop)
{
    MacApprovalRequest made;
    made.id = desktop ? u"0123456789abcdef0123456789abcdef"_s : u"fedcba9876543210fedcba9876543210"_s;
    made.agent = desktop ? u"claude"_s : u"codex"_s;
    made.origin = u"studio"_s;
    made.thread = u"t1"_s;
    made.project = u"corvane"_s;
    made.tool = desktop ? u"Bash"_s : u"Edit"_s;
    // The command wraps build/ in a right-to-left override and its closing mark and goes on to a
    // second line, so the picture shows how the card draws hidden direction marks and line breaks.
    made.inputText = desktop ? u"rm -rf \u202Ebuild/\u202C && cmake --build build -j3\ngit status --short"_s
                             : u"Sources/App.swift: replace 12 lines"_s;
    made.expiresAt = 1'700'000'047;
    made.state = u"pending"_s;
    made.desktopApprove = desktop;
    return made;
}

}  // namespace

TEST_F(AttentionViewsRenderTest, theNeedsPageInThePanel)
{
    startAttention();
    QJsonObject waiting = approval(u"0123456789abcdef0123456789abcdef"_s, u"t4"_s);
    waiting.insert(u"desktop_approve"_s, true);
    waiting.insert(u"input_text"_s, u"git push --force-with-lease origin main"_s);
    serveApprovals({waiting, approval(u"fedcba9876543210fedcba9876543210"_s, u"t5"_s, 1'700'000'006)});
    serveInbox({thread(u"t1"_s, u"needs"_s, {{u"title"_s, u"Release notes for 0.9"_s}, {u"machine"_s, u"Build-Server"_s}}),
                thread(u"t2"_s, u"needs"_s, {{u"title"_s, u"Fix the flaky login test"_s}, {u"agent"_s, u"codex"_s}}),
                thread(u"t3"_s, u"idle"_s, {{u"title"_s, u"Tidy the README"_s}, {u"snoozed"_s, true}})});
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    // Answers for t1 alone; other threads get the empty listing from the stub above. Just one card
    // on the page therefore has a question with options.
    hub.on("GET", u"/v1/cards"_s)
        .when([](const HubRequest& request) { return request.queryItem(u"thread") == u"t1"_s; })
        .reply(HubReply::json(viewsjson::askingListing({u"Publish now"_s, u"Wait for review"_s})));
    runTask(attention->refresh());
    attention->setActionNotice(u"Hub error 409: Already answered"_s);

    // These models are shared by all the roots built below and are declared before them, so that
    // they outlive each root.
    MacPushToTalk talk{defaults, clock, clock};
    MacPanelState panelState{MacPanelPage::home, clock, clock};
    MacThreadsModel threads{*model};
    MacGlowVisualModel glow;
    const auto makeRoot = [&] {
        auto root = std::make_unique<MacPanelRoot>(MacPanelRoot::Models{*model, talk, panelState, threads, *attention},
                                                   MacPanelRoot::Services{appearance, system, clock, clock}, glow,
                                                   MacPanelRoot::Options());
        root->resize(408, 760);
        root->show();
        // The panel state outlives a root, so each build puts it on the needs page again instead
        // of relying on where the last one left it.
        panelState.reset(MacPanelPage::needs);
        QCoreApplication::processEvents();
        auto* page = root->findChild<MacNeedsPage*>();
        EXPECT_TRUE(page);
        EXPECT_TRUE(waitUntil([&] { return !attention->reading(); }));
        // Waits for each card's own question lookup. A card with an empty listing also gets a
        // value, which means answered, not that something is asked. Without the wait, one picture
        // could show a card before its answer and the other after it.
        for (MacNeedsCard* card : page->waitingCards() + page->snoozedCards())
            EXPECT_TRUE(waitUntil([card] { return card->question().has_value(); }));
        QCoreApplication::processEvents();
        expectEveryControlNamed(root.get());
        return root;
    };
    // The root is a window of its own, so it is painted over the desktop directly, in the same way
    // as ViewWindow::picture().
    const auto picture = [](QWidget& root) {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        RenderDesktop desktop;
        desktop.resize(root.size());
        desktop.render(&image);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Follows the steps of renderEveryLook(), which takes only builders of a ViewWindow, for a
    // MacPanelRoot.
    for (const Look& look : Looks) {
        SCOPED_TRACE(look.name);
        setLook(look, otherScheme(look.scheme));
        std::unique_ptr<MacPanelRoot> switched = makeRoot();
        setLook(look, look.scheme);
        const QImage shown = picture(*switched);
        switched.reset();
        std::unique_ptr<MacPanelRoot> fresh = makeRoot();
        EXPECT_TRUE(sameAsBuiltInScheme(shown, picture(*fresh), u"attentionviews"_s,
                                        u"needs-page-"_s + QString::fromLatin1(look.name)));
        EXPECT_TRUE(shown.save(renderFolder(u"attentionviews"_s) + u"/needs-page-"_s + QString::fromLatin1(look.name)
                               + u".png"_s));
    }
}

TEST_F(AttentionViewsRenderTest, approvalCards)
{
    // The builder runs twice for each of the four looks, so it makes new widgets on each call; the
    // earlier ones go with their window.
    renderEveryLook(u"approval-cards"_s, [this] {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        // No margins here, since ViewWindow already adds its own around the column.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (const bool desktop : {true, false})
            layout->addWidget(new MacApprovalCardView(renderApproval(desktop), u"Studio Mac"_s,
                                                      [](bool) -> QCoro::Task<> { co_return; }, clock));
        return std::make_unique<ViewWindow>(appearance, system, panel.state, column, QSize(408, 380));
    });
}

TEST_F(AttentionViewsRenderTest, z5QuestionCardAndThePromptsStack)
{
    const QJsonArray questions{
        viewsjson::z5Question(u"files"_s, u"Which files should the migration touch?"_s, {u"src"_s, u"docs"_s, u"tests"_s},
                              {{u"multiSelect"_s, true}, {u"header"_s, u"Scope"_s}}),
        viewsjson::z5Question(u"go"_s, u"Run it now?"_s, {u"Yes"_s, u"After the release"_s})};
    // toObject() gives a copy, so the array stays as it was and the changed question is passed on
    // separately. One option gets a description and the other none, to show both forms in one
    // card.
    QJsonObject described = questions[1].toObject();
    described.insert(u"options"_s, QJsonArray{QJsonObject{{u"label"_s, u"Yes"_s}, {u"description"_s, u"Starts at once"_s}},
                                              QJsonObject{{u"label"_s, u"After the release"_s}}});
    // On the system's clock, so that the card question (open an hour of real time) counts down sensibly.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    clock.setWallSeconds(double(now));
    // Filed under z5:t1, the thread that openThread() opens, and due 47 seconds after the time
    // just set on the clock.
    QJsonObject threadApproval = approval(u"0123456789abcdef0123456789abcdef"_s, QStringLiteral("z5:t1"), now + 47);
    threadApproval.insert(u"desktop_approve"_s, true);
    // Serves an approval, a workspace request and a card question together, so that the prompts
    // stack below has one of each kind.
    openThread({threadApproval}, {viewsjson::z5Request(u"r1"_s, {questions[0], described})},
               viewsjson::askingListing({u"Ship it"_s, u"Hold"_s}));
    renderEveryLook(u"z5-card"_s, [this] {
        auto* card = new MacZ5QuestionCard(threadModel->z5Questions().first(), threadModel.get(), attention.get());
        // The taps are repeated on each build, so that both cards being compared show the same
        // answers. The files question allows several, so src and tests are both picked; go takes
        // one.
        card->tap(u"files"_s, u"src"_s);
        card->tap(u"files"_s, u"tests"_s);
        card->tap(u"go"_s, u"Yes"_s);
        return std::make_unique<ViewWindow>(appearance, system, panel.state, card, QSize(408, 560));
    });
    // The limit of 220 fits this window: 260 less the margins of 16 above and 16 below leaves 228.
    renderEveryLook(u"prompts-stack"_s, [this] {
        auto* prompts = new MacThreadPromptsView(threadModel.get(), attention.get(), 220.0, clock);
        return std::make_unique<ViewWindow>(appearance, system, panel.state, prompts, QSize(408, 260));
    });
    // The same prompts without a limit, in a window tall enough for the whole stack.
    renderEveryLook(u"prompts-unbounded"_s, [this] {
        auto* prompts = new MacThreadPromptsView(threadModel.get(), attention.get(), std::nullopt, clock);
        return std::make_unique<ViewWindow>(appearance, system, panel.state, prompts, QSize(408, 900));
    });
}

// What a hub may send that once broke the card: two questions of one id, an "&" in an option's
// label and a label cleaned down to nothing.
TEST_F(AttentionViewsRenderTest, z5QuestionCardWithUnusualHubContent)
{
    // Turns off free-text answers, so the card offers nothing but the listed options.
    const QJsonObject closed{{u"allowCustomAnswer"_s, false}};
    openThread({}, {viewsjson::z5Request(
                       u"r1"_s, {viewsjson::z5Question(u"q"_s, u"Clean up first?"_s, {u"Yes"_s}, closed),
                                 viewsjson::z5Question(u"q"_s, u"Which ones?"_s,
                                                       {u"Delete &all"_s, u"\u001B[0m"_s, u"Keep the logs"_s}, closed)})});
    renderEveryLook(u"z5-card-unusual"_s, [this] {
        auto* card = new MacZ5QuestionCard(threadModel->z5Questions().first(), threadModel.get(), attention.get());
        // Both questions answer to the id q, but only the second offers this label. Qt buttons
        // read a lone "&" as a shortcut mark, so the tap uses the label as the hub sent it, and
        // the picture shows whether the sign survives.
        card->tap(u"q"_s, u"Delete &all"_s);
        return std::make_unique<ViewWindow>(appearance, system, panel.state, card, QSize(408, 330));
    });
}
