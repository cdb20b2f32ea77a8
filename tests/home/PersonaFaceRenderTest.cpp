// Renders the persona's face in each of its looks on glass and solid surfaces, light and dark, at
// two UI scales, offscreen, and writes the sheets to the build folder (renders/persona-face) for a
// reviewer to look at: the portrait in every eye pose and glow level, greyscale and without
// artwork, the waveform at rest and lit (and, apart, rising), and the talk face at 80 and 30
// points with portrait or glyph, disabled, pressed and focused.

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacUIScale.h"
#include "design/RenderSheet.h"
#include "home/MacTalkFace.h"
#include "home/MacVoiceWaveform.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitArtwork.h"
#include "speaker/MacPortraitFace.h"
#include "support/RenderScene.h"
#include "support/WaitUntil.h"
#include "talk/TalkControllerFixture.h"

#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One surface to render on. glassTheme is empty for the solid surfaces, while the scheme is given
// for each. Entries that stop early keep the defaults: solidDarkLarge has the colour #E1FF42.
struct Look {
    const char* name;
    std::optional<MacGlassTheme> glassTheme;
    ColourScheme scheme;
    MacGlassLevel level;
    double scale = 1;
    QString themeColour = u"#E1FF42"_s;
};

const Look Looks[] = {
    {"frostedLight", MacGlassTheme::frostedLight, ColourScheme::light, MacGlassLevel::glass(0.78)},
    {"frostedDark", MacGlassTheme::frostedDark, ColourScheme::dark, MacGlassLevel::glass(0.7), 1, u"#5091F1"_s},
    {"solidLightSmall", std::nullopt, ColourScheme::light, MacGlassLevel::solid(), 0.8, u"#E0337A"_s},
    {"solidDarkLarge", std::nullopt, ColourScheme::dark, MacGlassLevel::solid(), 1.35},
};

// A fixed present for the portrait moments, so they depend on no clock and two renders of a look
// can be compared.
constexpr double Now = 1000;

// A face cell's moment and theme.
struct FaceLook {
    QString caption;
    MacPortraitFace::Moment moment;
    // The cells fill these flags by position, so reordering them would change the looks without a
    // compile error.
    bool greyscale = false;
    bool hairGlow = false;
    bool artwork = true;
};

MacPortraitFace::Moment still(MacPortraitCue cue = {}, double eyes = 0)
{
    return {0, false, cue, eyes, Now};
}

MacPortraitFace::Moment moving(double elapsed, double eyes = 0)
{
    return {elapsed, true, {}, eyes, Now};
}

// Builds the cells for one look and holds the glow models they use. The constructor publishes the
// environment on the desktop, lights one meter, fills the rows and then sets the final scheme,
// after which the sheet is ready to render. The push-to-talk and panel state are only referenced
// and must outlive it.
class Sheet {
public:
    Sheet(const Look& look, ColourScheme builtIn, MacPushToTalk& talk, MacPanelState& panel)
        : m_look(look)
        , m_talk(talk)
        , m_sheet(look.level, 760)
    {
        using namespace MacEnvironment;
        QWidget* desktop = &m_sheet.desktop();
        write<MacColourSchemeKey>(desktop, builtIn);
        write<MacGlassThemeKey>(desktop, look.glassTheme);
        write<MacGlassKey>(desktop, look.level);
        write<MacThemeKey>(desktop, MacTheme::make(look.themeColour, true, false, false));
        write<MacUIScaleKey>(desktop, look.scale);
        // Low resources bring the waveform to full level at once and keep it still, so a single
        // render catches its finished state.
        write<MacLowResourceKey>(desktop, true);
        write<MacPanelStateKey>(desktop, &panel);
        write<GlowVisualsKey>(desktop, &m_glow);
        MacGlowState lit;
        lit.pools = {0.9, 0.7, 0.5, 0.3, 0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.6, 0.4, 0.2, 0.3, 0.5, 0.7};
        lit.eyes = 0.8;
        m_litGlow.apply(lit);
        fill();
        // Comes after fill: when builtIn is the other scheme, this is a live change that the
        // finished cells have to follow.
        write<MacColourSchemeKey>(desktop, look.scheme);
    }

    QImage render() { return m_sheet.render(); }

private:
    // The layout makes the content and its caption children of the cell, which is returned without
    // a parent for the sheet to take. Left alignment keeps the content from being stretched to the
    // width of a long caption.
    QWidget* cell(QWidget* content, const QString& text)
    {
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(content, 0, Qt::AlignLeft);
        layout->addWidget(RenderSheet::caption(text), 0, Qt::AlignLeft);
        return cell;
    }

    void addRow(const QString& title, const QList<QWidget*>& cells) { m_sheet.addRow(title, cells); }

    // The theme is written on a holder, so greyscale and hair glow apply to this cell alone. The
    // holder has no layout, so it and the face are sized by hand.
    QWidget* face(const FaceLook& look)
    {
        auto* holder = new QWidget;
        MacEnvironment::write<MacThemeKey>(
            holder, MacTheme::make(m_look.themeColour, true, look.greyscale, look.hairGlow));
        auto* face = new MacPortraitFace(look.artwork ? MacPortraitArtwork::shared() : nullptr, holder);
        face->setMoment(look.moment);
        const int side = int(scaledSize(72, m_look.scale));
        holder->setFixedSize(side, side);
        face->resize(side, side);
        return cell(holder, look.caption);
    }

    // A null glow shields the waveform from the desktop's meter and leaves the speaking flag alone
    // to light it. With m_litGlow the flag is false, and the pools do the lighting.
    QWidget* waveform(bool speaking, MacGlowVisualModel* glow, const QString& text)
    {
        auto* wave = new MacVoiceWaveform(scaledSize(24, m_look.scale), 36);
        wave->setFixedWidth(int(scaledSize(180, m_look.scale)));
        MacEnvironment::write<GlowVisualsKey>(wave, glow);
        wave->setSpeaking(speaking);
        return cell(wave, text);
    }

    // side is passed on as it stands, whereas the portrait and waveform cells scale their sizes
    // first. state runs after the inputs are set, so it can replace them, but before the cell
    // joins the sheet.
    QWidget* talkFace(qreal side, bool portrait, const QString& text, std::function<void(MacTalkFace&)> state = {})
    {
        // The face follows its size hint in a layout, as on the home page.
        auto* holder = new QWidget;
        MacEnvironment::write<MacShowPortraitKey>(holder, portrait);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* face = new MacTalkFace(m_talk);
        layout->addWidget(face);
        MacTalkFace::Inputs inputs;
        inputs.side = side;
        face->setInputs(inputs);
        // Calling an empty std::function throws, so cells without a special state skip it.
        if (state)
            state(*face);
        return cell(holder, text);
    }

    void fill()
    {
        const MacPortraitCue attending{false, true, false, {}};
        const MacPortraitCue pending{false, false, true, {}};
        // Confirmed a tenth of a second before the fixed present, at 999.9; the other two cues
        // leave this time empty.
        const MacPortraitCue confirmed{false, false, false, Now - 0.1};
        QList<QWidget*> poses;
        for (const FaceLook& look : {FaceLook{u"open"_s, still()}, FaceLook{u"attentive"_s, still(attending)},
                                     FaceLook{u"waiting"_s, still(pending)}, FaceLook{u"settled"_s, still(confirmed)},
                                     FaceLook{u"half"_s, moving(4.0)}, FaceLook{u"closed"_s, moving(4.05)}})
            poses.append(face(look));
        addRow(u"Eye poses"_s, poses);

        QList<QWidget*> levels;
        // The elapsed time stays at 7.0, so these cells differ in the eye level alone.
        for (const double eyes : {0.0, 0.25, 0.5, 0.75, 1.0})
            levels.append(face({u"eyes %1"_s.arg(eyes), moving(7.0, eyes)}));
        levels.append(face({u"hair glow"_s, moving(7.0, 1.0), false, true}));
        addRow(u"Glow levels"_s, levels);

        addRow(u"Looks"_s, {face({u"greyscale"_s, moving(7.0, 0.75), true}),
                            face({u"greyscale mic"_s, still({true, false, false, {}}), true}),
                            face({u"no artwork"_s, still(), false, false, false}),
                            face({u"frame 6"_s, moving(0.5)})});

        addRow(u"Waveform"_s, {waveform(false, nullptr, u"at rest"_s), waveform(true, nullptr, u"lit, no meter"_s),
                               waveform(false, &m_litGlow, u"lit by the meter"_s)});

        addRow(u"Talk face 80"_s,
               {talkFace(80, true, u"portrait"_s), talkFace(80, true, u"disabled"_s, [](MacTalkFace& face) {
                    // Starts from the inputs already set, so side stays 80 while the reason for
                    // being unavailable is added.
                    MacTalkFace::Inputs inputs = face.inputs();
                    inputs.unavailable = u"Pair this Mac to talk."_s;
                    face.setInputs(inputs);
                    face.setEnabled(false);
                }),
                talkFace(80, true, u"pressed"_s,
                         [](MacTalkFace& face) {
                             // Written on the face itself, so the forced state reaches no other
                             // cell.
                             MacEnvironment::write<MacForcedStateKey>(&face, MacControlState::pressed);
                         }),
                talkFace(80, true, u"focused"_s, [this](MacTalkFace& face) { m_sheet.focusOn(&face); }),
                talkFace(80, false, u"glyph"_s)});
        addRow(u"Talk face 30"_s,
               {talkFace(30, false, u"glyph"_s), talkFace(30, false, u"disabled"_s, [](MacTalkFace& face) {
                    face.setEnabled(false);
                }),
                talkFace(30, false, u"pressed"_s,
                         [](MacTalkFace& face) {
                             MacEnvironment::write<MacForcedStateKey>(&face, MacControlState::pressed);
                         }),
                talkFace(30, true, u"portrait"_s)});
    }

    const Look m_look;
    MacPushToTalk& m_talk;
    // The glow models are declared before m_sheet. Members are destroyed in reverse order, so the
    // sheet goes first, while the models its widgets were given still exist.
    MacGlowVisualModel m_glow;
    MacGlowVisualModel m_litGlow;
    RenderSheet m_sheet;
};

class PersonaFaceRenderTest : public TalkControllerFixture {
protected:
    MacPanelState panel{MacPanelPage::home, clock, clock};
};

}  // namespace

TEST_F(PersonaFaceRenderTest, everyLookOnGlassAndSolidSurfaces)
{
    // Without this check a missing artwork would give each portrait the same null pointer as the
    // "no artwork" cell, and the two sheets could still match.
    ASSERT_TRUE(MacPortraitArtwork::shared());
    for (const Look& look : Looks) {
        SCOPED_TRACE(look.name);
        QImage image;
        {
            // Built in the opposite scheme and then switched. The inner scope destroys this sheet
            // before the next one is made, so one at a time uses talk and panel.
            Sheet sheet(look, otherScheme(look.scheme), talk, panel);
            image = sheet.render();
            // Two blank sheets would be equal, so the comparison below can't notice them; the
            // count of colours does.
            EXPECT_GT(distinctColours(image, 3), 300);
            const QString file = renderFolder(u"persona-face"_s) + u'/' + QString::fromLatin1(look.name) + u".png";
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
        // The reference, built in the look's own scheme from the start. A cell that kept something
        // from the other scheme after the switch shows up as a difference.
        Sheet fresh(look, look.scheme, talk, panel);
        EXPECT_TRUE(sameAsBuiltInScheme(image, fresh.render(), u"persona-face"_s, QString::fromLatin1(look.name)));
    }
}

// The ribbon half-way through its swell, when the persona starts to speak.
TEST(PersonaFaceRender, theWaveformRising)
{
    RenderDesktop desktop;
    MacEnvironment::write<MacColourSchemeKey>(&desktop, ColourScheme::dark);
    MacEnvironment::write<MacGlassThemeKey>(&desktop, MacGlassTheme::frostedDark);
    desktop.resize(260, 60);
    auto* wave = new MacVoiceWaveform(24, 36, &desktop);
    wave->setGeometry(20, 18, 220, 24);
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    wave->setSpeaking(true);
    ASSERT_TRUE(waitUntil([&] { return wave->ramp() > 0.35; }));
    const QImage rising = desktop.grab().toImage();
    // Read after the grab: the ramp climbs while the persona speaks, so a value below 1 here means
    // the picture was taken before the swell ended.
    EXPECT_LT(wave->ramp(), 1);
    EXPECT_TRUE(rising.save(renderFolder(u"persona-face"_s) + u"/waveform-rising.png"_s));
}
