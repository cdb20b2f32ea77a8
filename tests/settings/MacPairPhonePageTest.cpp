/*
 * Tests the page that offers an iPhone a pairing link as a QR code, from the request it posts to
 * the hub, through the state each reply becomes, to the drawn pixels and the clipboard. Showing
 * the page sends the first request, and retry(), newRequest() or a button sends the next; the
 * tests wait out the loading state in between before they look at the page. Panel and pasteboard
 * share the fixture's clock, so timed steps run by advancing it. The page needs a paired model,
 * and losing that pairing sends the panel back.
 */
#include "settings/MacPairPhonePage.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacTextLabel.h"
#include "design/MacUIScale.h"
#include "live/MacHubModelHarness.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "support/FakePasteboard.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString PairPath = u"/v1/devices/pair-phone"_s;

// Makes a pairing link of exactly `bytes` ASCII characters. The fixed part has 58, so linkOf(60)
// adds two filler letters, 'g' (58 % 26 = 6) and 'h', while linkOf(50) cuts the address itself and
// has no token.
QString linkOf(int bytes)
{
    QString link = u"corvane://pair?url=https%3A%2F%2Fhub.example.ts.net&token="_s;
    while (link.size() < bytes)
        link += QChar(char16_t(u'a' + link.size() % 26));
    return link.left(bytes);
}

QString accessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Every name, description and value in the accessibility tree below `root`.
QStringList accessibleTexts(QAccessibleInterface* root)
{
    QStringList texts{root->text(QAccessible::Name), root->text(QAccessible::Description),
                      root->text(QAccessible::Value)};
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i))
            texts += accessibleTexts(child);
    }
    return texts;
}

QJsonObject readyReply(const QString& link)
{
    return {{u"ready"_s, true}, {u"link"_s, link}, {u"hub_url"_s, u"https://hub.example.ts.net"_s}};
}

// The phone pairing page over a paired hub model, in a window that provides the panel state.
class MacPairPhonePageTest : public MacHubModelFixture {
protected:
    MacPairPhonePageTest()
    {
        host.resize(420, 560);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        // Settings lies under the pairing page, so that going back lands on a page the tests can
        // tell from home.
        panel.open(MacPanelPage::settings);
        panel.open(MacPanelPage::pairPhone);
    }

    // The page posts to PairPath without being asked, so the hub's reply has to be in place before
    // this call if the first load matters. The layout makes the page a child of the host, and it
    // goes with the window unless a test deletes it first.
    MacPairPhonePage& showPage()
    {
        startPaired();
        page = new MacPairPhonePage(model.get(), &pasteboard);
        host.layout()->addWidget(page);
        host.show();
        return *page;
    }

    // Waits for the page to leave loading.
    bool loaded() const
    {
        // Returns at once when the page isn't loading, so it belongs after a step that has started
        // a load. False means the wait ran out.
        return waitUntil([&] { return page->state().kind != MacPairPhonePage::PairingState::Kind::loading; });
    }

    // The bodies keep the order in which the hub received them, which is how a test tells what
    // each button or retry() asked for.
    QList<QJsonObject> pairBodies() const
    {
        QList<QJsonObject> bodies;
        for (const HubRequest& request : hub.requests("POST", PairPath))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    // A wrong name fails the test but still returns null, so look up a control only in a state
    // that shows it.
    template<typename T = MacButton>
    T* child(const char* name) const
    {
        auto* found = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    FakePasteboard pasteboard{clock};
    MacPanelState panel{MacPanelPage::home, clock, clock};
    QWidget host;
    QPointer<MacPairPhonePage> page;
};

using Kind = MacPairPhonePage::PairingState::Kind;

TEST_F(MacPairPhonePageTest, eachButtonAsksTheHubForWhatItSays)
{
    hub.on("POST", PairPath).reply(HubReply::json(QJsonObject{{u"ready"_s, false}, {u"can_enable_https"_s, true}}));
    showPage();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(page->state().kind, Kind::enable);
    QTest::mouseClick(child("pair-phone-enable"), Qt::LeftButton);
    // One request came from showing the page and one from the click.
    ASSERT_TRUE(waitUntil([&] { return pairBodies().size() == 2; }));
    ASSERT_TRUE(loaded());

    hub.on("POST", PairPath).reply(HubReply::json(readyReply(linkOf(60))));
    // Repeats the last request, so the third body is enable_https again although the hub's reply
    // has changed. The click on the other button then makes the fourth, a mint that doesn't
    // replace.
    page->retry();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(page->state().kind, Kind::ready);
    QTest::mouseClick(child("pair-phone-another"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pairBodies().size() == 4; }));

    const auto body = [](const char* action, bool replace) {
        return QJsonObject{{u"action"_s, QString::fromLatin1(action)}, {u"replace"_s, replace}, {u"name"_s, u"iPhone"_s}};
    };
    const QList<QJsonObject> expected{body("mint", true), body("enable_https", true), body("enable_https", true),
                                      body("mint", false)};
    EXPECT_EQ(pairBodies(), expected);
    // Each was sent once, with the pairing's token.
    for (const HubRequest& request : hub.requests("POST", PairPath))
        EXPECT_EQ(request.header("authorization"), std::optional("Bearer token-1"_ba));
}

TEST_F(MacPairPhonePageTest, repliesBecomeTheStatesTheyStandFor)
{
    struct Case {
        const char* name;
        HubReply reply;
        Kind kind;
        QString shown;  // the message of unavailable, the offer's text of enable
    };
    const QString failed = MacPairPhonePage::failedText();
    // The page accepts only a reply whose `ready` is a real boolean: a missing one, the string
    // "true" and a 500 all give failedText(). A well-formed reply without a usable link, offer or
    // message gives hubFailedText(). A link of 3000 bytes is unusable because the largest QR code
    // holds 2953. A `ready` without a link falls through to the HTTPS offer, and U+202E and U+0000
    // are taken out of the hub's message before it is shown.
    const Case cases[] = {
        {"readyWithLink", HubReply::json(readyReply(linkOf(80))), Kind::ready, {}},
        {"longLink", HubReply::json(readyReply(linkOf(3000))), Kind::unavailable, MacPairPhonePage::hubFailedText()},
        {"noLinkButHttpsOffer",
         HubReply::json(QJsonObject{{u"ready"_s, true}, {u"can_enable_https"_s, true}, {u"proposed_url"_s, u"https://p"_s}}),
         Kind::enable, u"Enable Tailscale HTTPS so your iPhone can reach this hub."_s},
        {"messageWithControls",
         HubReply::json(QJsonObject{{u"ready"_s, false}, {u"message"_s, u"Hub \u202Eoff\u0000line"_s}}), Kind::unavailable,
         u"Hub offline"_s},
        {"neitherWithoutMessage", HubReply::json(QJsonObject{{u"ready"_s, false}}), Kind::unavailable,
         MacPairPhonePage::hubFailedText()},
        {"noReady", HubReply::json(QJsonObject{{u"link"_s, linkOf(40)}}), Kind::unavailable, failed},
        {"readyAsString", HubReply::json(QJsonObject{{u"ready"_s, u"true"_s}, {u"link"_s, linkOf(40)}}), Kind::unavailable,
         failed},
        {"serverError", HubReply::error(500, u"boom"_s, u"boom"_s), Kind::unavailable, failed},
    };
    showPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("POST", PairPath).reply(c.reply);
        page->retry();
        ASSERT_TRUE(loaded());
        EXPECT_EQ(page->state().kind, c.kind);
        if (c.kind == Kind::unavailable) {
            EXPECT_EQ(child<MacTextLabel>("pair-phone-unavailable-message")->text(), c.shown);
        }
        if (c.kind == Kind::enable) {
            EXPECT_EQ(child<MacTextLabel>("pair-phone-enable-message")->text(), c.shown);
            EXPECT_EQ(child<MacTextLabel>("pair-phone-proposed-url")->text(), u"https://p"_s);
        }
    }
}

TEST_F(MacPairPhonePageTest, aRejectedTokenDropsThePairingAndShowsTheFailure)
{
    hub.on("POST", PairPath).reply(HubReply::error(401, u"unauthorized"_s, u"no"_s));
    showPage();
    // Set only after showPage(), because the model has to be paired by then. From here on the
    // state is refused as well, and the model must let its client go.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(401, u"unauthorized"_s, u"no"_s));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->state().kind, Kind::unavailable);
    EXPECT_EQ(page->state().message, MacPairPhonePage::failedText());
    EXPECT_TRUE(waitUntil([&] { return !model->client().has_value(); }));
}

TEST_F(MacPairPhonePageTest, anOlderLoadNeverShowsOnceANewRequestBegan)
{
    // The reply to the first load is held, so it arrives after the newer request has already
    // finished.
    hub.on("POST", PairPath).reply(HubReply::json(readyReply(linkOf(50))).held());
    showPage();
    ASSERT_TRUE(hub.waitForHeld(1));
    hub.on("POST", PairPath).reply(HubReply::json(QJsonObject{{u"ready"_s, false}, {u"can_enable_https"_s, true}}));
    page->newRequest(true);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(page->state().kind, Kind::enable);
    hub.releaseHeld();
    // Nothing should change, so there is no condition to wait for; the pause gives the late reply
    // time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(page->state().kind, Kind::enable);
}

TEST_F(MacPairPhonePageTest, aPairingChangeAndDoneGoBack)
{
    hub.on("POST", PairPath).reply(HubReply::json(readyReply(linkOf(50))));
    showPage();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(panel.entries().constLast().page, MacPanelPage::pairPhone);
    runTask(model->forgetPairing(*model->pairing()));
    EXPECT_TRUE(waitUntil([&] { return panel.entries().constLast().page == MacPanelPage::settings; }));

    panel.open(MacPanelPage::pairPhone);
    QTest::mouseClick(child("pair-phone-done"), Qt::LeftButton);
    EXPECT_EQ(panel.entries().constLast().page, MacPanelPage::settings);
}

TEST_F(MacPairPhonePageTest, copyingPutsTheLinkConcealedAndClearsItAMinuteLaterEvenAfterThePageWent)
{
    const QString link = linkOf(70);
    hub.on("POST", PairPath).reply(HubReply::json(readyReply(link)));
    showPage();
    ASSERT_TRUE(loaded());
    MacButton* copy = child("pair-phone-copy");
    EXPECT_EQ(copy->text(), u"Copy pairing link"_s);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), u"Copied"_s);
    EXPECT_EQ(accessibleName(copy), u"Copied"_s);
    EXPECT_EQ(pasteboard.contents, link);
    EXPECT_TRUE(pasteboard.concealed);
    // The clearing must not depend on the page. It is due a minute after the copy, and 61 seconds
    // on the test clock pass that point without a real wait.
    delete page;
    runTask(clock.advance(61s));
    EXPECT_TRUE(pasteboard.contents.isEmpty());

    // A refused copy must not be reported as done, so the label stays as it was.
    pasteboard.refuses = true;
    showPage();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(child("pair-phone-copy"), Qt::LeftButton);
    EXPECT_EQ(child("pair-phone-copy")->text(), u"Copy pairing link"_s);
}

TEST_F(MacPairPhonePageTest, neitherLinkNorTokenReachesTheAccessibilityTree)
{
    const QString link = linkOf(90);
    hub.on("POST", PairPath).reply(HubReply::json(readyReply(link)));
    showPage();
    ASSERT_TRUE(loaded());
    QWidget* code = child<QWidget>("pair-phone-qr");
    EXPECT_EQ(accessibleName(code), u"iPhone pairing QR code"_s);
    // The walk starts at the window, not at the page, so a link exposed by any widget in it would
    // be found.
    for (const QString& text : accessibleTexts(QAccessible::queryAccessibleInterface(&host))) {
        EXPECT_FALSE(text.contains(u"token="_s)) << qPrintable(text);
        EXPECT_FALSE(text.contains(u"corvane://"_s)) << qPrintable(text);
    }
}

// The QR code as a camera would read it off the page, at several UI scales.
TEST_F(MacPairPhonePageTest, theDrawnCodeReadsBackAsTheLink)
{
    const QString reader = QStandardPaths::findExecutable(u"zbarimg"_s);
    if (reader.isEmpty())
        GTEST_SKIP() << "zbarimg is missing: scripts/deps installs zbar-tools";
    QTemporaryDir folder;
    showPage();
    for (const double scale : {0.8, 1.0, 1.35}) {
        MacEnvironment::write<MacUIScaleKey>(&host, scale);
        for (const int bytes : {20, 300, 1200}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << bytes << " bytes");
            const QString link = linkOf(bytes);
            hub.on("POST", PairPath).reply(HubReply::json(readyReply(link)));
            page->retry();
            ASSERT_TRUE(loaded());
            ASSERT_EQ(page->state().kind, Kind::ready);
            QWidget* code = child<QWidget>("pair-phone-qr");
            QApplication::processEvents();
            EXPECT_EQ(code->width(), qRound(scaledSize(196, scale)));
            EXPECT_EQ(code->width(), code->height());
            const QImage shot = code->grab().toImage();
            // Inside the rounded corners, only black and white.
            const int inset = qRound(12 * scale);
            QSet<QRgb> colours;
            for (int y = inset; y < shot.height() - inset; ++y)
                for (int x = inset; x < shot.width() - inset; ++x)
                    colours.insert(shot.pixel(x, y) & 0xFFFFFF);
            // The mask above drops alpha. A grey pixel would mean a module edge that falls between
            // pixels, so finding just these two colours shows that the modules are drawn on whole
            // pixels at this scale.
            EXPECT_EQ(colours, (QSet<QRgb>{0x000000, 0xFFFFFF}));
            const QString file = folder.filePath(u"code.png"_s);
            ASSERT_TRUE(shot.save(file));
            QProcess zbar;
            zbar.start(reader, {u"--quiet"_s, u"--raw"_s, file});
            ASSERT_TRUE(zbar.waitForFinished(30000));
            // trimmed() takes off the line end that zbarimg prints; the link has no spaces of its
            // own to lose.
            EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), link);
        }
    }
}

TEST(MacPairPhonePageQR, anEmptyOrCutLinkGivesNoImageAndAModuleIsOnePixel)
{
    EXPECT_TRUE(MacPairPhonePage::qrImage(QString()).isNull());
    // The literal keeps the NUL inside the string, where a C string would end after "pair". The
    // page gives no image rather than a code for the shortened link.
    EXPECT_TRUE(MacPairPhonePage::qrImage(u"corvane://pair\u0000x"_s).isNull());
    // Version 1 is 21 modules wide.
    EXPECT_EQ(MacPairPhonePage::qrImage(u"a"_s).size(), QSize(21, 21));
    // Raw values match exactly, so "Mint" with a capital is no action.
    EXPECT_EQ(MacPairPhonePage::Request::actionFromRaw(u"enable_https"), MacPairPhonePage::Request::Action::enableHTTPS);
    EXPECT_EQ(MacPairPhonePage::Request::actionFromRaw(u"mint"), MacPairPhonePage::Request::Action::mint);
    EXPECT_EQ(MacPairPhonePage::Request::actionFromRaw(u"Mint"), std::nullopt);
}

}  // namespace
