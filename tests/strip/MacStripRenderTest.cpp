#include "strip/MacStripContentView.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "strip/MacFloatingGrip.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowState.h"
#include "speaker/MacGlowVisualModel.h"
#include "support/RenderScene.h"

#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;

struct ToneRow {
    const char* name;
    Tone tone;
    QString label;
    QString title;
};

const ToneRow Tones[] = {
    {"normal", Tone::normal, u"Ready"_s, u"Tap to talk"_s},
    {"speaking", Tone::speaking, u"Now speaking"_s, u"The build is green again and the tests pass."_s},
    {"listening", Tone::listening, u"Listening"_s, u"Listening…"_s},
    {"muted", Tone::muted, u"Muted"_s, u"Playback is muted"_s},
    {"problem", Tone::problem, u"Hub unavailable"_s, u"Check the hub connection"_s},
};

// A glow lit by a few voiced meter readings.
MacGlowState litGlow()
{
    MacMeterFrame frame;
    frame.voice = u"Mirel"_s;
    frame.bands = {0.9, 0.7, 0.8, 0.6};
    MacGlowState state;
    for (int step = 0; step < 8; ++step)
        state.step(MacMeterReading::active(frame), false, 1000 + 0.04 * step);
    return state;
}

MacStripContent contentFor(const ToneRow& row, bool pinned, MacGlowVisualModel* glow)
{
    MacStripContent content;
    content.status.label = row.label;
    content.status.title = row.title;
    content.status.tone = row.tone;
    MacHeadingIcons icons;
    icons.modelBrand = MacModelBrand::claude;
    content.icons = icons;
    content.talk = MacStripTalk::make(MacTalkPhase::idle, false, true);
    content.muted = row.tone == Tone::muted;
    content.canMute = true;
    content.canSkip = row.tone == Tone::speaking;
    content.pinned = pinned;
    content.hovering = !pinned;
    content.liveClockVisible = false;
    content.moving = false;
    content.glowVisuals = glow;
    content.glowEnabled = glow != nullptr;
    return content;
}

// One strip drawn in an appearance, over the busy desktop, as the window shows it: grabbed from
// the window's own backing store, since a widget rendered on its own misplaces the children
// that draw through an effect which passes them through unchanged.
QImage render(const MacStripContent& content, ColourScheme scheme, MacGlassLevel glass, MacGlowVisualModel* glow)
{
    using namespace MacEnvironment;
    RenderDesktop window;
    write<MacColourSchemeKey>(&window, scheme);
    write<MacGlassThemeKey>(&window,
                            scheme == ColourScheme::light ? MacGlassTheme::frostedLight : MacGlassTheme::frostedDark);
    write<MacGlassKey>(&window, glass);
    write<MacLowResourceKey>(&window, true);
    write<GlowVisualsKey>(&window, QPointer(glow));
    auto* view = new MacStripContentView([] { return 1000.0; }, [](const QList<QRectF>&) {}, &window);
    window.resize(view->sizeHint());
    view->resize(window.size());
    window.show();
    view->apply(content);
    QCoreApplication::processEvents();
    window.repaint();
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Each tone, unpinned (hovered) and pinned, in each scheme on glass and solid; the speaking rows
// with the glow lit. One sheet per scheme and surface goes to renders/strip for review.
TEST(MacStripRender, everyToneDrawsPinnedAndUnpinnedInEachAppearance)
{
    MacGlowVisualModel glow;
    glow.apply(litGlow());
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        for (const bool solid : {false, true}) {
            const QString name = (scheme == ColourScheme::light ? u"tones-light-"_s : u"tones-dark-"_s)
                + (solid ? u"solid"_s : u"glass"_s);
            SCOPED_TRACE(name.toStdString());
            const MacGlassLevel glass = solid ? MacGlassLevel::solid() : MacGlassLevel::glass(0.6);
            QImage sheet;
            int row = 0;
            for (const ToneRow& tone : Tones) {
                MacGlowVisualModel* lit = tone.tone == Tone::speaking ? &glow : nullptr;
                const QImage unpinned = render(contentFor(tone, false, lit), scheme, glass, lit);
                const QImage pinned = render(contentFor(tone, true, lit), scheme, glass, lit);
                EXPECT_NE(unpinned, pinned) << tone.name << ": pinning hides the grip and expand";
                if (lit) {
                    EXPECT_NE(unpinned, render(contentFor(tone, false, nullptr), scheme, glass, nullptr))
                        << "the glow lights the edge";
                }
                if (sheet.isNull()) {
                    sheet = QImage(unpinned.width() * 2 + 12, (unpinned.height() + 12) * int(std::size(Tones)),
                                   QImage::Format_ARGB32_Premultiplied);
                    sheet.fill(scheme == ColourScheme::light ? Qt::white : Qt::black);
                }
                QPainter painter(&sheet);
                const int y = row++ * (unpinned.height() + 12);
                painter.drawImage(0, y, unpinned);
                painter.drawImage(unpinned.width() + 12, y, pinned);
            }
            EXPECT_TRUE(sheet.save(renderFolder(u"strip"_s) + u'/' + name + u".png"_s));
        }
    }
}

// Without a glow model, the light is drawn from the content's fixed levels while any is above 0.
TEST(MacStripRender, withoutAGlowModelTheFixedLevelsLightTheEdge)
{
    MacStripContent content = contentFor(Tones[1], false, nullptr);
    const QImage dark = render(content, ColourScheme::dark, MacGlassLevel::glass(0.6), nullptr);
    content.pools = QList<double>(16, 0.0);
    EXPECT_EQ(render(content, ColourScheme::dark, MacGlassLevel::glass(0.6), nullptr), dark) << "all levels at 0";
    for (int pool = 0; pool < 16; ++pool)
        content.pools[pool] = 0.4 + 0.03 * pool;
    const QImage lit = render(content, ColourScheme::dark, MacGlassLevel::glass(0.6), nullptr);
    EXPECT_NE(lit, dark);
    EXPECT_TRUE(lit.save(renderFolder(u"strip"_s) + u"/fixed-light.png"_s));
}

// The rim and the glow lie over the whole capsule, the grip included; the glow also keeps its
// steps off the grip's repaint that way.
TEST(MacStripRender, theRimAndTheGlowLieOverTheGrip)
{
    MacGlowVisualModel glow;
    glow.apply(litGlow());
    RenderDesktop window;
    MacEnvironment::write<GlowVisualsKey>(&window, QPointer(&glow));
    auto* view = new MacStripContentView([] { return 1000.0; }, [](const QList<QRectF>&) {}, &window);
    window.resize(view->sizeHint());
    view->resize(window.size());
    window.show();
    view->apply(contentFor(Tones[1], false, &glow));
    const QObjectList& layers = view->children();
    const auto* grip = view->findChild<MacFloatingGrip*>();
    const auto* rim = view->findChild<MacGlassRim*>();
    const auto* light = view->findChild<QWidget*>(u"perimeterLight"_s);
    ASSERT_TRUE(grip && rim && light);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_LT(layers.indexOf(grip), layers.indexOf(rim));
    EXPECT_LT(layers.indexOf(rim), layers.indexOf(light));
}

}  // namespace
