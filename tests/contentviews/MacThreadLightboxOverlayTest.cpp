/*
 * Opens the image lightbox over a solid-colour picture and checks its zooming, layout, clicks,
 * copying and accessible names. Most tests go through the fixture's open(), which shows a new
 * overlay at a chosen panel size and runs the event loop once so that its geometry can be
 * measured. Zoom is checked both as plain arithmetic and through the buttons, label and scroll
 * area that follow it. Since layout changes arrive through the event loop, tests that zoom and
 * then measure scroll bars or content run it again first.
 */
#include "contentviews/MacCopyButton.h"
#include "contentviews/MacThreadLightboxOverlay.h"
#include "contentviews/detail/LightboxImageArea.h"
#include "contentviews/detail/LightboxLabels.h"
#include "design/MacButton.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    return image;
}

class LightboxTest : public ::testing::Test {
protected:
    // The returned reference is to the fixture's own overlay and lasts until the next open() or
    // the end of the test. The default panel is taller than wide and the default image is 4:3, so
    // fitting leaves free space around the image.
    MacThreadLightboxOverlay& open(QSize image = {800, 600}, const QString& title = u"diagram.png"_s,
                                   QSize panel = {420, 560})
    {
        overlay = std::make_unique<MacThreadLightboxOverlay>(MacThreadLightboxItem{QUuid::createUuid(), photo(image), title});
        overlay->resize(panel);
        overlay->show();
        QCoreApplication::processEvents();
        return *overlay;
    }

    // Takes the slot as a member pointer so that one loop serves both directions. The label is
    // read after each press, so a skipped or repeated step shows up in the list.
    QStringList percentages(int presses, void (MacThreadLightboxOverlay::*press)())
    {
        QStringList shown;
        for (int i = 0; i < presses; ++i) {
            (overlay.get()->*press)();
            shown.append(overlay->percentLabel()->text());
        }
        return shown;
    }

    std::unique_ptr<MacThreadLightboxOverlay> overlay;
};

}  // namespace

TEST_F(LightboxTest, opensFittedAt100PercentWithZoomOutDisabledAndNoScrollBars)
{
    MacThreadLightboxOverlay& lightbox = open();
    EXPECT_EQ(lightbox.percentLabel()->text(), u"100%"_s);
    EXPECT_FALSE(lightbox.zoomOutButton()->isEnabled());
    EXPECT_TRUE(lightbox.zoomInButton()->isEnabled());
    LightboxImageArea& area = *lightbox.imageArea();
    EXPECT_FALSE(area.showsScrollIndicators());
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area.verticalScrollBar()->isVisible());
    // The padded box is the area itself, and the image fits it with its aspect ratio.
    EXPECT_EQ(area.content()->size(), area.size());
    const QRectF image = area.imageRect();
    EXPECT_NEAR(image.width() / image.height(), 800.0 / 600.0, 0.01);
    // The padding is 12 points on each side; the slightly smaller 11.9 leaves room for
    // floating-point error at the edges.
    EXPECT_TRUE(QRectF(area.rect()).adjusted(11.9, 11.9, -11.9, -11.9).contains(image));
    // Being inside the padding is not enough, as a tiny image would be too. A fitted image also
    // fills the padded area in at least one direction, and 24 is the padding of both sides
    // together.
    EXPECT_TRUE(qFuzzyCompare(image.width(), area.width() - 24.0) || qFuzzyCompare(image.height(), area.height() - 24.0));
}

TEST_F(LightboxTest, zoomStepsByHalvesBetween100And400Percent)
{
    MacThreadLightboxOverlay& lightbox = open();
    // From 1.0 to 4.0 in steps of 0.5 takes six presses, so the sixth reaches the limit and must
    // disable the button.
    EXPECT_EQ(percentages(6, &MacThreadLightboxOverlay::zoomIn),
              (QStringList{u"150%"_s, u"200%"_s, u"250%"_s, u"300%"_s, u"350%"_s, u"400%"_s}));
    EXPECT_FALSE(lightbox.zoomInButton()->isEnabled());
    // Calls the slot directly, past the disabled button: the limit has to hold in the zoom itself.
    lightbox.zoomIn();
    EXPECT_DOUBLE_EQ(lightbox.zoom(), 4.0);
    EXPECT_TRUE(lightbox.zoomOutButton()->isEnabled());
    EXPECT_EQ(percentages(6, &MacThreadLightboxOverlay::zoomOut),
              (QStringList{u"350%"_s, u"300%"_s, u"250%"_s, u"200%"_s, u"150%"_s, u"100%"_s}));
    EXPECT_FALSE(lightbox.zoomOutButton()->isEnabled());
}

TEST_F(LightboxTest, zoomArithmeticRoundsToHundredthsWithinTheLimits)
{
    const struct {
        const char* name;
        double zoom;
        double in;
        double out;
        double doubleClick;
        QString percent;
    } cases[] = {
        {"start", 1.0, 1.5, 1.0, 2.0, u"100%"_s},
        {"storedJustBelowItsHundredth", 1.15, 1.65, 1.0, 2.0, u"115%"_s},
        {"atTheDoubleClickTurn", 1.25, 1.75, 1.0, 2.0, u"125%"_s},
        {"justPastTheDoubleClickTurn", 1.26, 1.76, 1.0, 1.0, u"126%"_s},
        {"pastTheDoubleClickTurn", 1.5, 2.0, 1.0, 1.0, u"150%"_s},
        {"nearTheTop", 3.76, 4.0, 3.26, 1.0, u"376%"_s},
        {"top", 4.0, 4.0, 3.5, 1.0, u"400%"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MacThreadLightboxOverlay::zoomedIn(c.zoom), c.in);
        EXPECT_DOUBLE_EQ(MacThreadLightboxOverlay::zoomedOut(c.zoom), c.out);
        EXPECT_DOUBLE_EQ(MacThreadLightboxOverlay::doubleClicked(c.zoom), c.doubleClick);
        EXPECT_EQ(MacThreadLightboxOverlay::percentText(c.zoom), c.percent);
    }
}

TEST_F(LightboxTest, aDoubleClickOnTheImageZoomsTo200AndBack)
{
    MacThreadLightboxOverlay& lightbox = open();
    LightboxImageContent& content = *lightbox.imageArea()->content();
    QTest::mouseDClick(&content, Qt::LeftButton, {}, lightbox.imageArea()->imageRect().center().toPoint());
    EXPECT_DOUBLE_EQ(lightbox.zoom(), 2.0);
    lightbox.zoomOut();
    EXPECT_DOUBLE_EQ(lightbox.zoom(), 1.5);
    // The image's rectangle changes with the zoom, so the centre is worked out anew for the second
    // click. At 1.5 the zoom is past the turning point of 1.25, so this click goes back to 1.0 and
    // not to 2.0.
    QTest::mouseDClick(&content, Qt::LeftButton, {}, lightbox.imageArea()->imageRect().center().toPoint());
    EXPECT_DOUBLE_EQ(lightbox.zoom(), 1.0);
}

TEST_F(LightboxTest, zoomingInGrowsTheBoxAndScrollsBothWays)
{
    MacThreadLightboxOverlay& lightbox = open();
    LightboxImageArea& area = *lightbox.imageArea();
    const QSizeF fitted = area.boxSize();
    lightbox.zoomIn();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.showsScrollIndicators());
    EXPECT_TRUE(area.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    // The first press gave 1.5; five more halves reach the limit of 4.0, which is the factor the
    // box is compared with below.
    for (int i = 0; i < 5; ++i)
        lightbox.zoomIn();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(area.boxSize().width(), fitted.width() * 4);
    EXPECT_DOUBLE_EQ(area.boxSize().height(), fitted.height() * 4);
    // The padding does not grow with the zoom: the box is four times as large, and the same 24
    // points are added once.
    EXPECT_EQ(area.content()->size(), (area.boxSize() + QSizeF(24, 24)).toSize());
    // The middle of the image stays in view.
    const QRect shown(QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value()),
                      area.viewport()->size());
    // The scroll bars' values are the top left corner of the visible part in the content's
    // coordinates, the same ones imageRect() uses. Zooming from the top left corner without moving
    // the bars would fail here.
    EXPECT_TRUE(shown.contains(area.imageRect().center().toPoint()));
}

TEST_F(LightboxTest, tinyAreasKeepABoxOfAtLeast40Points)
{
    // A panel 60 points wide leaves at most 36 after the padding of 24, so the lower limit of 40
    // has to take over.
    MacThreadLightboxOverlay& lightbox = open({800, 600}, u"x"_s, {60, 100});
    const QSizeF box = lightbox.imageArea()->boxSize();
    EXPECT_GE(box.width(), 40);
    EXPECT_GE(box.height(), 40);
}

TEST_F(LightboxTest, theCloseButtonAndTheBackdropAskToCloseOnceButTheImageAndToolbarDoNot)
{
    // An image of 4:1 in a panel taller than wide leaves a broad strip of backdrop below it. The
    // panel is 420 wide, so with the padding the image is at most 396 by 99.
    MacThreadLightboxOverlay& lightbox = open({400, 100});
    QSignalSpy closing(&lightbox, &MacThreadLightboxOverlay::closeRequested);
    LightboxImageArea& area = *lightbox.imageArea();
    QTest::mouseClick(area.content(), Qt::LeftButton, {}, area.imageRect().center().toPoint());
    QTest::mouseClick(lightbox.toolbar(), Qt::LeftButton, {}, QPoint(lightbox.toolbar()->width() / 2, 2));
    EXPECT_EQ(closing.size(), 0);
    // Below the wide image lies the backdrop.
    QTest::mouseClick(area.content(), Qt::LeftButton, {}, QPoint(area.width() / 2, area.height() - 20));
    EXPECT_EQ(closing.size(), 1);
    lightbox.closeButton()->click();
    // The spy keeps counting, so 2 means one request from the backdrop and one from the button.
    EXPECT_EQ(closing.size(), 2);
}

// Qt passes a mouse or wheel event that a widget ignores on to its parent. The overlay is a child
// of the thread here, so each event it fails to accept would be counted below.
TEST_F(LightboxTest, clicksAndWheelTurnsOnTheOverlayNeverReachTheThreadBeneath)
{
    class Thread final : public QWidget {
    public:
        int presses = 0;
        int wheels = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
        void wheelEvent(QWheelEvent*) override { ++wheels; }
    } thread;
    thread.resize(420, 560);
    // Declared after its parent on purpose: it is destroyed first and takes itself out of the
    // thread, which would otherwise try to delete an object on the stack.
    MacThreadLightboxOverlay lightbox({QUuid::createUuid(), photo({800, 600}), u"x.png"_s}, &thread);
    lightbox.resize(thread.size());
    thread.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(lightbox.toolbar(), Qt::LeftButton, {}, QPoint(lightbox.toolbar()->width() / 2, 2));
    QTest::mouseClick(lightbox.titleLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(lightbox.imageArea()->content(), Qt::LeftButton, {},
                      lightbox.imageArea()->imageRect().center().toPoint());
    // A wheel turn the toolbar has no use for rises to the overlay, which keeps it from the thread.
    QWheelEvent wheel(QPointF(20, 20), lightbox.mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Events start out as accepted, so this one is marked ignored first; the check then shows that
    // the overlay accepted it.
    wheel.ignore();
    QApplication::sendEvent(&lightbox, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(thread.presses, 0);
    EXPECT_EQ(thread.wheels, 0);
}

TEST_F(LightboxTest, copyPutsTheImageItselfOnTheClipboardAndConfirmsForAWhile)
{
    MacThreadLightboxOverlay& lightbox = open({64, 48});
    MacCopyButton& copy = *lightbox.copyButton();
    // Started before the click, so the time measured covers the whole confirmation. The lower
    // bound of 1450 ms allows the timer to fire a little early.
    QElapsedTimer sincePress;
    sincePress.start();
    copy.click();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(0x33, 0x99, 0xCC));
    EXPECT_TRUE(lightbox.isCopied());
    EXPECT_EQ(copy.text(), u"Copied"_s);
    EXPECT_EQ(copy.symbolName(), u"checkmark"_s);
    // Only the visible text and symbol change; the accessible name stays the same during the
    // confirmation and after it.
    EXPECT_EQ(copy.accessibleName(), u"Copy image"_s);
    ASSERT_TRUE(waitUntil([&] { return !lightbox.isCopied(); }));
    EXPECT_GE(sincePress.elapsed(), 1450);  // shown for 1.5 s
    EXPECT_EQ(copy.text(), u"Copy"_s);
    EXPECT_EQ(copy.accessibleName(), u"Copy image"_s);

    // A second press within the confirmation is reset by the first press's own reset.
    copy.click();
    // The condition is never true, so this simply runs the event loop for half the confirmation
    // time. The first press's reset is then due about 750 ms after the second press, well below
    // the 1500 ms that a restarted timer would need.
    spinUntil([] { return false; }, MacThreadLightboxOverlay::CopiedFor / 2);
    ASSERT_TRUE(lightbox.isCopied()) << "the second press comes within the confirmation";
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    copy.click();
    ASSERT_TRUE(waitUntil([&] { return !lightbox.isCopied(); }));
    // Half the time after the second: its own reset could come no sooner than the whole time.
    EXPECT_LT(sinceSecond.elapsed(), MacThreadLightboxOverlay::CopiedFor.count());
}

// Cutting in the middle keeps both the start of the name and its extension readable, with an
// ellipsis in place of what was removed.
TEST_F(LightboxTest, aLongTitleIsCutInTheMiddleOnOneLine)
{
    const QString title = u"a-very-long-screenshot-name-that-keeps-going-and-going-until-it-ends.png"_s;
    MacThreadLightboxOverlay& lightbox = open({800, 600}, title, {480, 400});
    const QString shown = lightbox.titleLabel()->shownText();
    EXPECT_LT(shown.size(), title.size());
    EXPECT_TRUE(shown.startsWith(u"a-"_s));
    EXPECT_TRUE(shown.endsWith(u".png"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'\u2026'));
}

TEST_F(LightboxTest, everyControlHasItsAccessibleNameAndRole)
{
    MacThreadLightboxOverlay& lightbox = open();
    EXPECT_EQ(lightbox.objectName(), u"thread-lightbox"_s);
    EXPECT_EQ(lightbox.closeButton()->objectName(), u"lightbox-close"_s);
    QAccessibleInterface* container = QAccessible::queryAccessibleInterface(&lightbox);
    EXPECT_EQ(container->role(), QAccessible::Grouping);
    EXPECT_EQ(container->text(QAccessible::Name), u"diagram.png"_s);
    const struct {
        QWidget* control;
        QString name;
    } controls[] = {
        {lightbox.zoomOutButton(), u"Zoom out"_s},
        {lightbox.zoomInButton(), u"Zoom in"_s},
        {lightbox.copyButton(), u"Copy image"_s},
        {lightbox.closeButton(), u"Close image preview"_s},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(c.control);
        EXPECT_EQ(control->role(), QAccessible::Button);
        EXPECT_EQ(control->text(QAccessible::Name), c.name);
    }
    // The label has no separate accessible name: a screen reader hears the percentage it displays.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(lightbox.percentLabel())->text(QAccessible::Name), u"100%"_s);
}
