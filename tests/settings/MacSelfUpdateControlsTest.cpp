/*
 * Drives a real MacSelfUpdater through fake parts and checks what the update controls show and do
 * in each phase of a run. The fixture's build() joins a fake downloader, an extractor that can be
 * held, a verifier that accepts and an installer that does nothing, while package() signs the
 * offered release with the fixture's own key. A click starts the run, a hold flag stops it in the
 * wanted phase, and finishRun() lets it end. Flags and failures have to be set after build() and
 * before the click, since build() replaces the fakes.
 */
#include "settings/MacSelfUpdateControls.h"

#include "design/MacButton.h"
#include "design/MacTextLabel.h"
#include "update/MacUpdateExtracting.h"
#include "update/MacUpdateInstalling.h"
#include "update/MacUpdateVerifying.h"
#include "update/UpdateOrigin.h"

#include "UpdateSigningKey.h"
#include "support/FakeUpdateDownloader.h"
#include "support/WaitUntil.h"

#include "threadlist/ThreadViewLooks.h"

#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;
using PhaseKind = MacSelfUpdater::Phase::Kind;

// Unpacks the application's folder at once, or holds until released, keeping the run verifying.
class HoldingExtractor final : public QObject, public MacUpdateExtracting {
    Q_OBJECT

public:
    // Read once, when extract() begins, so it must be set before the run gets that far.
    bool hold = false;

    // The flag is set before the signal goes out, so a release that comes ahead of extract() is
    // remembered and the run doesn't wait for a signal already sent. It is not taken back: holding
    // again takes a new extractor, which build() makes.
    void release()
    {
        m_released = true;
        Q_EMIT released();
    }

    // Ignores the archive's path, so the downloaded bytes need not be a real archive. The wait
    // gets a newly made CancelToken instead of one from the run, so a held run is let go with
    // release().
    QCoro::Task<> extract(QString, QString destination) override
    {
        if (hold && !m_released)
            co_await SignalWait(this, &HoldingExtractor::released, CancelToken());
        // An empty folder of this name is all that the later steps need here, because the fake
        // verifier and installer don't look inside.
        QDir(destination).mkpath(u"CorvaneMac"_s);
    }

Q_SIGNALS:
    void released();

private:
    bool m_released = false;
};

// Finishes without an error whatever it is given, so a signature failure in these tests has to
// come from the check of the package's signature against the key in the parts.
class AcceptingVerifier final : public MacUpdateVerifying {
public:
    QCoro::Task<> verify(QString, QString, ReleaseVersion, UpdatePackage, qint64) override { co_return; }
};

// Installs nothing and starts nothing, so the phase stays installing.
class InertInstaller final : public MacUpdateInstalling {
public:
    // Returning normally accepts the location, so a folder in a temporary directory will do.
    void checkLocation(const QString&) const override {}
    void install(const QString&, const QString&) const override {}
    bool relaunch(const QString&) const override { return false; }
};

// The order of the members matters on destruction: host is declared after updater, so host and the
// controls it owns go first, while the updater they point to still exists.
class MacSelfUpdateControlsTest : public ::testing::Test {
public:
    QTemporaryDir root;
    UpdateSigningKey key = UpdateSigningKey::generate();
    // The offered release is newer than the current one by its last number alone.
    const ReleaseVersion release{0, 1, 0, 8};
    const ReleaseVersion current{0, 1, 0, 7};
    std::shared_ptr<FakeUpdateDownloader> downloader;
    std::shared_ptr<HoldingExtractor> extractor;
    // Read through a lambda whenever the updater asks, so a test can change it after build().
    bool permitted = true;
    std::unique_ptr<MacSelfUpdater> updater;
    int websiteOpened = 0;
    QWidget host;
    // Owned by host once the layout has taken it in; build() deletes it by hand before making the
    // next.
    MacSelfUpdateControls* controls = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkpath(u"opt/Corvane"_s));
        build();
    }

    // A new updater, idle, on new parts, and new controls for it.
    void build()
    {
        // The old controls point to the old updater, so they go before it is replaced below. On
        // the first call both pointers are null and deleting them does nothing.
        delete controls;
        // A widget keeps the layout it has and refuses a second one, so the old layout must go
        // before a new one is made for host.
        delete host.layout();
        downloader = std::make_shared<FakeUpdateDownloader>();
        // Set before package() is called below, which takes the digest and the size from these
        // bytes.
        downloader->bytes = "the archive";
        extractor = std::make_shared<HoldingExtractor>();
        permitted = true;
        // The parts share ownership of the downloader and extractor, so the fixture can still
        // steer them while a run uses them.
        MacSelfUpdater::Parts parts{[this] { return permitted; },
                                    downloader,
                                    extractor,
                                    std::make_shared<AcceptingVerifier>(),
                                    std::make_shared<InertInstaller>(),
                                    MacSelfUpdater::defaultWorkParent,
                                    MacUpdateSignature(key.publicKey())};
        updater = std::make_unique<MacSelfUpdater>(root.filePath(u"opt/Corvane"_s), MacSelfUpdater::DefaultBundleIdentifier,
                                                   parts);
        controls = new MacSelfUpdateControls(updater.get(), {release, package(key), current}, [this] { ++websiteOpened; });
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(controls);
        host.show();
        // A widget added to a shown window shows only a turn later otherwise.
        controls->show();
    }

    // Lets a held run go on to its end.
    void finishRun()
    {
        // Both are released because the run may be held in either. Waiting for the task to end
        // keeps build() or the destructor from taking the updater away in the middle of a run.
        downloader->release();
        extractor->release();
        ASSERT_TRUE(waitUntil([&] { return !updater->hasTask(); }));
    }

    // The package of the downloader's bytes, its release signed with the key.
    UpdatePackage package(const UpdateSigningKey& signer) const
    {
        UpdatePackage made;
        made.url = UpdateOrigin::current().address(u"/downloads/linux/CorvaneMac-0.1.0.zip"_s);
        made.sha256 = QString::fromLatin1(QCryptographicHash::hash(downloader->bytes, QCryptographicHash::Sha256).toHex());
        made.size = downloader->bytes.size();
        // The signed statement names the bundle, the release and the digest, so sha256 must be
        // filled in first. A package signed for one release or archive doesn't fit another.
        made.signature = signer.sign(MacUpdateSignature::statement(MacSelfUpdater::DefaultBundleIdentifier, release, made.sha256));
        return made;
    }

    // Compares the kind alone, while reachedFraction() below compares the whole phase, its
    // fraction included.
    bool reached(PhaseKind kind) { return waitUntil([&] { return updater->phase().kind == kind; }); }
    bool reachedFraction(double fraction)
    {
        return waitUntil([&] { return updater->phase() == MacSelfUpdater::Phase::downloading(fraction); });
    }

    // Asks whether the widget would show within its window, so the answer doesn't depend on the
    // window itself being on screen.
    static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->window()); }
};

// Each row of the table gets a fresh updater and fresh controls, brings them into one phase with
// its reach function, and is then compared with all that the controls show.
TEST_F(MacSelfUpdateControlsTest, showsEachPhase)
{
    enum class Bar { none, determinate, indeterminate };
    struct Case {
        const char* name;
        std::function<void(MacSelfUpdateControlsTest&)> reach;
        bool relaunch, cancel, cancelEnabled, retry, website;
        Bar bar;
        int barValue;  // of 1000, for a determinate bar
        std::optional<QString> status;
    };
    // Returns a function that stops the download at the fraction, which is captured by value
    // because this call is over by the time it runs. A failed ASSERT inside leaves that function
    // alone; the loop still makes its checks.
    const auto downloading = [](double fraction) {
        return [fraction](MacSelfUpdateControlsTest& t) {
            t.downloader->steps = {fraction};
            t.downloader->hold = true;
            t.controls->relaunchButton()->click();
            ASSERT_TRUE(t.reachedFraction(fraction));
        };
    };
    const auto failing = [](MacSelfUpdateError error) {
        return [error](MacSelfUpdateControlsTest& t) {
            t.downloader->failure = error;
            t.controls->relaunchButton()->click();
            ASSERT_TRUE(t.reached(PhaseKind::failed));
        };
    };
    const QString unsigned_ = u"The downloaded app isn’t signed by Corvane and was discarded."_s;
    // The percentage is rounded down while the bar keeps thousandths: 0.425 gives 42% and 425, and
    // 0.999 gives 99% and 999, so 100% appears only for a complete download.
    const Case cases[] = {
        {"idle", [](MacSelfUpdateControlsTest&) {}, true, false, false, false, false, Bar::none, 0, std::nullopt},
        {"downloadingPartOfAPercent", downloading(0.425), false, true, true, false, false, Bar::determinate, 425,
         u"Downloading… 42%"_s},
        {"downloadingAlmostAll", downloading(0.999), false, true, true, false, false, Bar::determinate, 999,
         u"Downloading… 99%"_s},
        {"downloadedAll", downloading(1.0), false, true, true, false, false, Bar::determinate, 1000, u"Downloading… 100%"_s},
        {"verifying",
         [](MacSelfUpdateControlsTest& t) {
             // Unpacking already counts as verifying, so holding the extractor holds that phase.
             t.extractor->hold = true;
             t.controls->relaunchButton()->click();
             ASSERT_TRUE(t.reached(PhaseKind::verifying));
         },
         false, true, true, false, false, Bar::indeterminate, 0, u"Verifying signature…"_s},
        {"installing",
         [](MacSelfUpdateControlsTest& t) {
             // The cancel button stays in view while installing but is disabled, as it no longer
             // has an effect.
             t.controls->relaunchButton()->click();
             ASSERT_TRUE(t.reached(PhaseKind::installing));
         },
         false, true, false, false, false, Bar::indeterminate, 0, u"Installing & relaunching…"_s},
        {"failedOffline", failing(MacSelfUpdateError(Kind::offline)), false, false, false, true, true, Bar::none, 0,
         u"The download didn’t finish. Check your connection and try again."_s},
        {"failedWithStatus503", failing(MacSelfUpdateError::httpStatus(503)), false, false, false, true, true, Bar::none, 0,
         u"The update couldn’t be downloaded right now."_s},
        {"failedUnpacking", failing(MacSelfUpdateError(Kind::extractionFailed)), false, false, false, true, true, Bar::none,
         0, u"The download didn’t contain a Corvane app and was discarded."_s},
        {"failedContents", failing(MacSelfUpdateError(Kind::unexpectedContents)), false, false, false, false, true,
         Bar::none, 0, u"The download didn’t contain a Corvane app and was discarded."_s},
        {"failedSignature",
         [](MacSelfUpdateControlsTest& t) {
             // Signed with a newly generated key over the right digest and size, so the signature
             // alone is wrong. Nothing waits after the click: the failure must be there when
             // click() returns, as in the next case.
             t.controls->setOffer({t.release, t.package(UpdateSigningKey::generate()), t.current});
             t.controls->relaunchButton()->click();
         },
         false, false, false, false, true, Bar::none, 0, unsigned_},
        {"failedNotPermitted",
         [](MacSelfUpdateControlsTest& t) {
             t.permitted = false;
             t.controls->relaunchButton()->click();
         },
         false, false, false, false, true, Bar::none, 0, u"Updating isn’t available here."_s},
        {"cancelled",
         [&](MacSelfUpdateControlsTest& t) {
             // Brings the download to a tenth first, so that the cancel meets a run under way.
             downloading(0.1)(t);
             t.controls->cancelButton()->click();
         },
         false, false, false, true, true, Bar::none, 0, u"The update was cancelled."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        c.reach(*this);
        EXPECT_EQ(MacSelfUpdateControls::statusText(updater->phase()), c.status);
        EXPECT_EQ(shown(controls->relaunchButton()), c.relaunch);
        EXPECT_EQ(shown(controls->cancelButton()), c.cancel);
        // For a hidden cancel button the table's cancelEnabled means nothing and isn't compared.
        if (c.cancel) {
            EXPECT_EQ(controls->cancelButton()->isEnabled(), c.cancelEnabled);
        }
        EXPECT_EQ(shown(controls->retryButton()), c.retry);
        EXPECT_EQ(shown(controls->websiteButton()), c.website);
        QProgressBar* bar = controls->progressBar();
        EXPECT_EQ(shown(bar), c.bar != Bar::none);
        if (c.bar == Bar::determinate) {
            EXPECT_EQ(bar->maximum(), 1000);
            EXPECT_EQ(bar->value(), c.barValue);
        } else if (c.bar == Bar::indeterminate) {
            EXPECT_EQ(bar->maximum(), 0) << "a bar without a total";
        }
        EXPECT_EQ(shown(controls->statusLine()), c.status.has_value());
        if (c.status) {
            EXPECT_EQ(controls->statusLine()->text(), *c.status);
            // A failure is written in the stronger ink, progress in the secondary one. The light
            // variants are enough to tell them apart.
            const bool failed = updater->phase().kind == PhaseKind::failed;
            EXPECT_EQ(controls->statusLine()->colour().light, (failed ? MacPalette::ink : MacPalette::inkSecondary).light);
        }
        // The retry button comes before Open Website.
        if (c.retry) {
            EXPECT_LT(controls->retryButton()->x(), controls->websiteButton()->x());
        }
        // Held runs must end before the next build() replaces their updater.
        finishRun();
    }
}

// Follows one offer through a start by keyboard, a cancel, the website and a retry, with the
// downloader's call count showing which presses really began a download.
TEST_F(MacSelfUpdateControlsTest, itsButtonsStartCancelRetryAndOpenTheWebsite)
{
    // Its "&" is an ampersand, shown and read aloud, not a keyboard mnemonic.
    const QAccessibleInterface* relaunch = QAccessible::queryAccessibleInterface(controls->relaunchButton());
    ASSERT_NE(relaunch, nullptr);
    EXPECT_EQ(relaunch->text(QAccessible::Name), u"Update & Relaunch"_s);
    host.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &host; }));
    downloader->hold = true;
    // Sent to the window and not to the button, so the window has to be active and pass Return on
    // to the button itself. No steps are set here; 0.5 is what the fake downloader reports on its
    // own.
    QTest::keyClick(host.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(reachedFraction(0.5)) << "Return presses Update & Relaunch";
    EXPECT_EQ(downloader->calls, 1);
    QTest::keyClick(host.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(downloader->calls, 1) << "nothing to press once the button is gone";

    controls->cancelButton()->click();
    EXPECT_EQ(updater->phase(), MacSelfUpdater::Phase::failed(MacSelfUpdateError(Kind::cancelled)));
    controls->websiteButton()->click();
    EXPECT_EQ(websiteOpened, 1);

    // Try Again starts the same release again.
    downloader->hold = false;
    controls->retryButton()->click();
    // Waits for the second call as well as for the end of the task, because having no task could
    // also describe the moment before the retry begins.
    ASSERT_TRUE(waitUntil([&] { return downloader->calls == 2 && !updater->hasTask(); }));
    EXPECT_EQ(updater->phase().kind, PhaseKind::installing) << "the package and release it was given";
    EXPECT_FALSE(controls->cancelButton()->isEnabled());
    // Once installing has begun, a click on the disabled button must leave the phase as it is.
    controls->cancelButton()->click();
    EXPECT_EQ(updater->phase().kind, PhaseKind::installing);
}

TEST_F(MacSelfUpdateControlsTest, rendersADownloadAndAFailureInEveryLook)
{
    // A fixed size keeps the pictures alike in size although the two phases show different
    // widgets.
    host.setFixedSize(480, 120);
    downloader->steps = {0.425};
    downloader->hold = true;
    controls->relaunchButton()->click();
    ASSERT_TRUE(reachedFraction(0.425));
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"self-update-downloading"_s, MacPalette::surface);
    controls->cancelButton()->click();
    ThreadViewLooks::renderEveryLook(host, u"settings"_s, u"self-update-cancelled"_s, MacPalette::surface);
    finishRun();
}

}  // namespace

#include "MacSelfUpdateControlsTest.moc"
