/*
 * Checks how scroll bars and pop-up windows look and behave under the application's style, mostly
 * by grabbing a small scene and comparing single pixels. ScrolledSurface builds the scene on an
 * opaque surface, over() works out the colour a translucent handle should give there, and near()
 * allows for rounding. Environment values are written on the host or on the scroll area, and the
 * bar takes them from there. The style has to be installed on the application beforehand.
 */
#include "design/MacScrollBarStyle.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacPalette.h"
#include "design/MacPicker.h"
#include "support/RenderScene.h"
#include "support/WaitUntil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize AreaSize(160, 200);
// Content 2000 tall in a view of 200 gives a range of 0 to 1800 and a page step of 200. A handle
// in proportion would be 20 long, so the least length of 24 applies, which the drag test counts
// on. The width of 140 leaves room for the vertical bar, so no horizontal one appears.
constexpr QSize ContentSize(140, 2000);
// Inside the handle of a bar scrolled to the top: the handle is at least 24 long, inset by 1.
constexpr QPoint InHandle(3, 12);
// Far below the handle, in the empty track.
constexpr QPoint InTrack(3, 150);

// An opaque surface in the scheme's surface colour holding a scroll area with tall content, so that
// every pixel of its bar is the handle over that surface or the surface alone.
class ScrolledSurface {
public:
    explicit ScrolledSurface(ColourScheme scheme, QSize content = ContentSize)
    {
        m_host.setAutoFillBackground(true);
        provideScheme(scheme);
        m_area = new QScrollArea(&m_host);
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->viewport()->setAutoFillBackground(false);
        auto* inner = new QWidget;
        inner->setFixedSize(content);
        m_area->setWidget(inner);
        // setWidget() turns automatic background filling on for the widget it takes, so this has
        // to come after it; otherwise the content would paint its own background over the host's
        // surface.
        inner->setAutoFillBackground(false);
        m_area->setGeometry(QRect(QPoint(0, 0), AreaSize));
        m_host.resize(AreaSize);
    }

    QWidget& host() { return m_host; }
    QScrollArea& area() { return *m_area; }
    QScrollBar& bar() { return *m_area->verticalScrollBar(); }

    void provideScheme(ColourScheme scheme)
    {
        // The scheme is written first because surface() resolves through the host's environment;
        // the other way round the palette would get the colour of the old scheme.
        MacEnvironment::write<MacColourSchemeKey>(&m_host, scheme);
        QPalette colours = m_host.palette();
        colours.setColor(QPalette::Window, surface());
        m_host.setPalette(colours);
    }

    QColor surface() const { return MacPalette::surface.resolve(&m_host); }

    void show()
    {
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    QImage picture() { return m_host.grab().toImage(); }
    // A point of the vertical bar in the host's pixels.
    QPoint onBar(QPoint point) { return bar().mapTo(&m_host, point); }

private:
    QWidget m_host;
    QScrollArea* m_area = nullptr;
};

QColor over(const QColor& top, const QColor& below)
{
    const auto mix = [&](int up, int down) { return int(std::lround(up * top.alphaF() + down * (1 - top.alphaF()))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected)
{
    // The channel that is furthest off decides: a difference of 2 passes and 3 fails. Alpha is not
    // compared.
    const int off = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                              std::abs(actual.blue() - expected.blue())});
    if (off <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " where " << expected.name().toStdString()
                                         << " was expected";
}

// Counts the paint events of the widget it filters.
class PaintCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets the event go on to the widget, which still paints.
        return false;
    }
};

QString schemeName(ColourScheme scheme)
{
    return scheme == ColourScheme::dark ? u"dark"_s : u"light"_s;
}

}  // namespace

TEST(MacScrollBarStyle, isTheApplicationsStyleAndKeepsBarsThin)
{
    ASSERT_TRUE(qobject_cast<MacScrollBarStyle*>(QApplication::style()));
    ScrolledSurface scrolled(ColourScheme::light);
    scrolled.show();
    EXPECT_TRUE(scrolled.bar().isVisible());
    EXPECT_EQ(scrolled.bar().width(), MacScrollBarStyle::Thickness);
    // The bar takes its width from the viewport instead of lying over the content.
    EXPECT_EQ(scrolled.area().viewport()->width(), AreaSize.width() - MacScrollBarStyle::Thickness);
}

TEST(MacScrollBarStyle, handleTakesTheInkOfTheEnvironment)
{
    struct Case {
        const char* name;
        ColourScheme scheme;
        MacGlassLevel glass;
        bool increasedContrast;
        // Replaces only the colour of the handle: white set in the light scheme still comes out at
        // 0.35.
        std::optional<QColor> ownInk;
        QRgb ink;
        qreal opacity;
    };
    const Case cases[] = {
        {"lightSolid", ColourScheme::light, MacGlassLevel::solid(), false, std::nullopt, 0x251F2A, 0.35},
        {"darkSolid", ColourScheme::dark, MacGlassLevel::solid(), false, std::nullopt, 0xF7F2F9, 0.35},
        {"darkGlass", ColourScheme::dark, MacGlassLevel::glass(0.7), false, std::nullopt, 0xF7F2F9, 0.45},
        {"lightIncreasedContrast", ColourScheme::light, MacGlassLevel::solid(), true, std::nullopt, 0x000000, 0.7},
        {"darkIncreasedContrast", ColourScheme::dark, MacGlassLevel::solid(), true, std::nullopt, 0xFFFFFF, 0.7},
        {"ownInkInLight", ColourScheme::light, MacGlassLevel::solid(), false, QColor(Qt::white), 0xFFFFFF, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrolledSurface scrolled(c.scheme);
        MacEnvironment::write<MacGlassKey>(&scrolled.host(), c.glass);
        MacEnvironment::write<MacIncreasedContrastKey>(&scrolled.host(), c.increasedContrast);
        if (c.ownInk)
            MacEnvironment::write<MacScrollBarInkKey>(&scrolled.area(), *c.ownInk);
        scrolled.show();
        const QImage picture = scrolled.picture();
        EXPECT_TRUE(picture.save(renderFolder(u"design"_s) + u"/scroll-bar-"_s + QString::fromLatin1(c.name) + u".png"_s));
        // QColor ignores the alpha byte of a QRgb and starts opaque, so the opacity is set
        // separately.
        QColor handle(c.ink);
        handle.setAlphaF(float(c.opacity));
        EXPECT_TRUE(near(picture.pixelColor(scrolled.onBar(InHandle)), over(handle, scrolled.surface())));
        EXPECT_TRUE(near(picture.pixelColor(scrolled.onBar(InTrack)), scrolled.surface()));
    }
}

TEST(MacScrollBarStyle, switchingTheSchemeRepaintsTheBarAsIfBuiltInIt)
{
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        const QString name = u"scroll-bar-switched-to-"_s + schemeName(scheme);
        SCOPED_TRACE(name.toStdString());
        // Only the area switches: the surface around it keeps its colour and repaints nothing.
        ScrolledSurface switched(otherScheme(scheme));
        switched.show();
        const QImage before = switched.picture();
        // Grabbing a picture makes the bar paint, so the counter is installed only after the first
        // one. The later picture would show the new colours even if no repaint had been asked for,
        // so the wait on the counter is what proves the repaint.
        PaintCounter paints;
        switched.bar().installEventFilter(&paints);
        MacEnvironment::write<MacColourSchemeKey>(&switched.area(), scheme);
        EXPECT_TRUE(waitUntil([&] { return paints.count > 0; }));
        const QImage after = switched.picture();

        ScrolledSurface fresh(otherScheme(scheme));
        MacEnvironment::write<MacColourSchemeKey>(&fresh.area(), scheme);
        fresh.show();
        EXPECT_TRUE(sameAsBuiltInScheme(after, fresh.picture(), u"design"_s, name));
        // Guards against a bar that ignores the scheme, for which the two pictures above would
        // match as well.
        EXPECT_NE(before.pixelColor(switched.onBar(InHandle)), after.pixelColor(switched.onBar(InHandle)));
    }
}

TEST(MacScrollBarStyle, clickInTheTrackPagesOnAndTheHandleDrags)
{
    ScrolledSurface scrolled(ColourScheme::light);
    scrolled.show();
    QScrollBar& bar = scrolled.bar();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, InTrack);
    EXPECT_EQ(bar.value(), bar.pageStep());

    bar.setValue(0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, InHandle);
    QTest::mouseMove(&bar, InHandle + QPoint(0, 88));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, InHandle + QPoint(0, 88));
    // The handle travels the bar's length less its own over the whole range.
    const int travel = bar.height() - 24;
    // With a bar 200 long the travel is 176, so 88 pixels are half of it and the value should be
    // near 900. One pixel is worth about 10 steps, hence the tolerance of 10 + 1.
    EXPECT_NEAR(bar.value(), bar.maximum() * 88 / travel, bar.maximum() / travel + 1);
}

TEST(MacScrollBarStyle, cornerBetweenTwoBarsIsLeftClear)
{
    // Content larger than the area both ways brings up both bars, and the point checked, (157,
    // 197), lies where they meet.
    ScrolledSurface scrolled(ColourScheme::dark, QSize(2000, 2000));
    scrolled.show();
    ASSERT_TRUE(scrolled.area().horizontalScrollBar()->isVisible());
    const QImage picture = scrolled.picture();
    const QPoint corner(AreaSize.width() - 3, AreaSize.height() - 3);
    EXPECT_TRUE(near(picture.pixelColor(corner), scrolled.surface()));
}

// The windows that open over the panel, each asked for its colours as it shows.
TEST(MacScrollBarStyle, popUpsWearTheMenuColoursOfWhereTheyOpen)
{
    QWidget host;
    host.resize(200, 100);
    auto* picker = new MacPicker(u"Speech language"_s, &host);
    picker->setItems({{u"English"_s, u"en"_s}, {u"Japanese"_s, u"ja"_s}}, u"en"_s);
    host.show();
    const auto tipWindow = [] {
        // QTipLabel is a private class of Qt, so the tooltip is found by its class name. Hidden
        // ones are passed over.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel") && window->isVisible())
                return window;
        }
        return static_cast<QWidget*>(nullptr);
    };
    // The host and the picker live through both rounds, so the light round fails if colours from
    // the dark one are kept.
    for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        MacEnvironment::write<MacColourSchemeKey>(&host, scheme);
        const QColor raised = MacPalette::elevated.resolve(&host);
        const QColor ink = MacPalette::ink.resolve(&host);

        QMenu menu(&host);
        menu.addAction(u"Rename…"_s);
        menu.popup(host.mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(menu.palette().color(QPalette::Window), raised) << "the thread menu";
        EXPECT_EQ(menu.palette().color(QPalette::WindowText), ink);
        menu.hide();

        picker->showPopup();
        QWidget* list = picker->view()->window();
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->palette().color(QPalette::Window), raised) << "the drop-down list";
        // The unchosen item, drawn past its text, shows the raised surface.
        const QImage drawn = list->grab().toImage();
        // Three quarters down a list of two falls in the second item, Japanese, while English is
        // chosen. Only grey levels are compared, and a difference of up to 23 is allowed.
        const QColor behind = drawn.pixelColor(drawn.width() - 4, drawn.height() * 3 / 4);
        EXPECT_LT(std::abs(qGray(behind.rgb()) - qGray(raised.rgb())), 24)
            << qPrintable(behind.name()) << " is drawn where " << qPrintable(raised.name()) << " should be";
        picker->hidePopup();

        QToolTip::showText(host.mapToGlobal(QPoint(20, 20)), u"Expand to the full panel"_s, picker);
        QWidget* tip = tipWindow();
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->palette().color(QPalette::Inactive, QPalette::ToolTipBase), raised) << "the tooltip";
        EXPECT_EQ(tip->palette().color(QPalette::Inactive, QPalette::ToolTipText), ink);
        QToolTip::hideText();
        // hideText() may leave the tooltip up for a moment, and the next round could then find it
        // with this round's colours.
        ASSERT_TRUE(waitUntil([&] { return !tipWindow(); }));
    }
}
