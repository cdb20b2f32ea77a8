// Renders every control in every glass theme and on solid surfaces, in each of its states, offscreen,
// and writes the sheets to the build folder (renders/controls) for a reviewer to look at. Here a few
// pixels are probed where the design fixes a colour or an opacity.

#include "ControlHarness.h"
#include "RenderSheet.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacCard.h"
#include "design/MacFieldSurface.h"
#include "design/MacGlassThemePicker.h"
#include "design/MacGlassTokens.h"
#include "design/MacGradientSlider.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacPanelFooter.h"
#include "design/MacPortraitPreview.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSegmented.h"
#include "design/MacSwitch.h"
#include "design/MacTextButtonStyle.h"
#include "design/MacThemeColourControl.h"
#include "platform/UserDefaults.h"
#include "support/RenderScene.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Look {
    const char* name;
    std::optional<MacGlassTheme> glassTheme;
    ColourScheme scheme;
    MacGlassLevel level;
    QString themeColour = u"#E1FF42"_s;
    bool accentColours = true;
    double scale = 1;
    bool increasedContrast = false;
};

// The states a cell can show; each cell is its own environment provider.
enum class State { rest, hover, pressed, disabled, focused };

constexpr std::array<State, 4> ButtonStates{State::rest, State::hover, State::pressed, State::disabled};

const char* stateName(State state)
{
    switch (state) {
    case State::rest:
        return "rest";
    case State::hover:
        return "hover";
    case State::pressed:
        return "pressed";
    case State::disabled:
        return "disabled";
    case State::focused:
        return "focused";
    }
    Q_UNREACHABLE();
}

QIcon plusIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(32, 12, 32, 52);
    painter.drawLine(12, 32, 52, 32);
    return QIcon(pixmap);
}

// The sheet of one look, built in `builtIn` and switched to the look's scheme once filled.
class Sheet {
public:
    Sheet(const Look& look, ColourScheme builtIn)
        : m_look(look)
        , m_sheet(look.level, 860)
    {
        m_appearance.setThemeColour(look.themeColour);
        m_appearance.saveFlag(MacAppearanceFlag::accentColours, look.accentColours);
        if (look.glassTheme)
            m_appearance.setGlassTheme(*look.glassTheme);
        using namespace MacEnvironment;
        QWidget* desktop = &m_sheet.desktop();
        write<MacColourSchemeKey>(desktop, builtIn);
        write<MacIncreasedContrastKey>(desktop, look.increasedContrast);
        write<MacGlassThemeKey>(desktop, look.glassTheme);
        write<MacGlassKey>(desktop, look.level);
        write<MacThemeKey>(desktop, m_appearance.theme());
        write<MacUIScaleKey>(desktop, look.scale);
        write<MacLowResourceKey>(desktop, true);
        fill();
        write<MacColourSchemeKey>(desktop, look.scheme);
    }

    QImage render() { return m_sheet.render(); }

private:
    static QLabel* caption(const QString& text) { return RenderSheet::caption(text); }
    void addRow(const QString& title, const QList<QWidget*>& cells) { m_sheet.addRow(title, cells); }

    // One control in one state, in a cell that provides the forced state.
    QWidget* cell(QWidget* control, State state)
    {
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        layout->addWidget(control, 0, Qt::AlignLeft);
        layout->addWidget(caption(QString::fromLatin1(stateName(state))), 0, Qt::AlignLeft);
        if (state == State::hover)
            MacEnvironment::write<MacForcedStateKey>(cell, MacControlState::hover);
        if (state == State::pressed)
            MacEnvironment::write<MacForcedStateKey>(cell, MacControlState::pressed);
        if (state == State::disabled)
            control->setEnabled(false);
        if (auto* toggle = qobject_cast<MacSwitch*>(control); toggle && state != State::hover && state != State::pressed)
            (state == State::disabled ? m_disabledSwitches : m_enabledSwitches).append(toggle);
        if (state == State::focused)
            m_sheet.focusOn(control);
        return cell;
    }

    void addButtons(const QString& title, const MacButtonStyle& style, const QIcon& icon = {})
    {
        QList<QWidget*> cells;
        for (const State state : ButtonStates) {
            auto* button = new MacButton(icon.isNull() ? title : QString(), style);
            button->setIcon(icon);
            cells.append(cell(button, state));
        }
        addRow(title, cells);
    }

    MacSwitch* switchOf(bool on)
    {
        auto* control = new MacSwitch(u"Captions"_s);
        control->setOn(on);
        return control;
    }

    void fill()
    {
        addButtons(u"Text"_s, MacTextButtonStyle{});
        addButtons(u"Primary"_s, MacPrimaryButtonStyle{});
        addButtons(u"Secondary"_s, MacSecondaryButtonStyle{});
        addButtons(u"Destructive"_s, MacSecondaryButtonStyle{.destructive = true});
        addButtons(u"Emphasized"_s, MacSecondaryButtonStyle{.emphasized = true});
        addButtons(u"Selected"_s, MacSecondaryButtonStyle{.selected = true});
        addButtons(u"Icon"_s, MacSecondaryButtonStyle{.icon = true}, plusIcon());

        addRow(u"Switch off"_s, {cell(switchOf(false), State::rest), cell(switchOf(false), State::hover),
                                 cell(switchOf(false), State::pressed), cell(switchOf(false), State::disabled),
                                 cell(switchOf(false), State::focused)});
        addRow(u"Switch on"_s, {cell(switchOf(true), State::rest), cell(switchOf(true), State::hover),
                                cell(switchOf(true), State::pressed), cell(switchOf(true), State::disabled)});

        const QList<MacSegmented::Option> options{{0, u"Portrait"_s}, {1, u"Text"_s}, {2, u"Pill"_s}};
        QList<QWidget*> segmented;
        for (const State state : ButtonStates) {
            auto* control = new MacSegmented(u"Layout"_s, options);
            control->setSelection(1);
            control->setMinimumWidth(220);
            segmented.append(cell(control, state));
        }
        addRow(u"Segmented"_s, segmented);

        auto* opacity = new MacGradientSlider(u"Glass opacity"_s);
        opacity->setRange(0, 100);
        opacity->setValue(70);
        opacity->setValueText(u"70%"_s);
        opacity->setColours({QColor(0x1E, 0x18, 0x28, 40), QColor(0x1E, 0x18, 0x28)});
        opacity->setKnob(Qt::white);
        opacity->setMinimumWidth(240);
        auto* colour = new MacThemeColourControl(&m_appearance);
        colour->setMinimumWidth(300);
        auto* picker = new MacGlassThemePicker(&m_appearance);
        m_picker = picker;
        picker->setMinimumWidth(400);
        addRow(u"Sliders"_s, {cell(opacity, State::focused), colour, picker});

        auto* card = new MacCard;
        auto* title = caption(u"Card with a field"_s);
        auto* field = new QLineEdit(u"Search threads\u2026"_s);
        MacFieldSurface::apply(field);
        card->addWidget(title);
        card->addWidget(field);
        card->addWidget(new MacRowDivider);
        auto* footer = new MacPanelFooter;
        footer->addWidget(new MacButton(u"Cancel"_s, MacSecondaryButtonStyle{}));
        footer->contentLayout()->addStretch();
        footer->addWidget(new MacButton(u"Send"_s, MacPrimaryButtonStyle{}));
        card->addWidget(footer);
        card->setMinimumWidth(300);
        addRow(u"Card"_s, {card});
    }

    Look m_look;
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(u"CorvaneMac.ini"_s)};
    MacAppearancePreferences m_appearance{m_defaults};
    RenderSheet m_sheet;

public:
    const QWidget& desktop() const { return m_sheet.desktop(); }
    const MacGlassThemePicker& picker() const { return *m_picker; }
    const QList<MacSwitch*>& enabledSwitches() const { return m_enabledSwitches; }
    const QList<MacSwitch*>& disabledSwitches() const { return m_disabledSwitches; }

private:
    MacGlassThemePicker* m_picker = nullptr;
    QList<MacSwitch*> m_enabledSwitches;
    QList<MacSwitch*> m_disabledSwitches;
};

// The colour of the rendered pixel under a point of a widget.
QColor pixelAt(const QImage& image, const QWidget& desktop, const QWidget& widget, QPointF point)
{
    return image.pixelColor(widget.mapTo(&desktop, point.toPoint()));
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "red";
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "green";
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "blue";
}

// a over b at opacity.
QColor over(const QColor& a, const QColor& b, double opacity)
{
    const auto mix = [opacity](int top, int below) { return int(std::lround(top * opacity + below * (1 - opacity))); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Each card is drawn from its own theme's tokens whatever the sheet's look: near its bottom
// trailing corner, clear of text and border, it shows the card gradient under the theme's tint at
// 0.3 + 0.7 of the theme's default opacity.
void expectCardsInTheirOwnColours(const QImage& image, const Sheet& sheet)
{
    for (const MacGlassTheme theme : allGlassThemes) {
        SCOPED_TRACE(static_cast<int>(theme));
        const MacButton& card = *sheet.picker().swatch(theme);
        const QPointF probe(card.width() - 16, card.height() - 8);
        const QPointF diagonal(card.width(), card.height());
        const double along = QPointF::dotProduct(probe, diagonal) / QPointF::dotProduct(diagonal, diagonal);
        const QColor gradient = over(QColor(60, 51, 80), QColor(141, 123, 168), along);
        const double tint = 0.3 + 0.7 * defaultBackdropOpacity(theme) / 100.0;
        const QColor expected = over(QColor(MacGlassTokens::of(theme).tint), gradient, tint);
        expectNear(pixelAt(image, sheet.desktop(), card, probe), expected, 6);
    }
}

// A disabled switch is drawn at 0.45: its white knob shows the surface beside the track through it.
void expectSwitchOpacities(const QImage& image, const Sheet& sheet)
{
    const auto knobAndBeside = [&](const MacSwitch& toggle) {
        const QRectF track = toggle.trackRect();
        return std::pair{pixelAt(image, sheet.desktop(), toggle, toggle.knobRect().center()),
                         pixelAt(image, sheet.desktop(), toggle, QPointF(track.left() - 4, track.center().y()))};
    };
    for (const MacSwitch* toggle : sheet.enabledSwitches())
        expectNear(knobAndBeside(*toggle).first, Qt::white, 3);
    ASSERT_EQ(sheet.disabledSwitches().size(), 2);
    for (const MacSwitch* toggle : sheet.disabledSwitches()) {
        const auto [knob, beside] = knobAndBeside(*toggle);
        expectNear(knob, over(Qt::white, beside, 0.45), 10);
    }
}

// The portrait art as drawn and recoloured by a few pigments, large enough to judge.
QImage portraitSheet()
{
    const MacPortraitPigment pigments[] = {
        {u"#E1FF42"_s}, {u"#5091F1"_s}, {u"#5091F1"_s, false, true}, {u"#E0337A"_s}, {u"#E0337A"_s, true},
    };
    const QImage& art = MacPortraitPreview::artwork();
    QImage sheet(art.width() * (std::size(pigments) + 1), art.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x21, 0x1E, 0x26));
    QPainter painter(&sheet);
    painter.drawImage(0, 0, art);
    int left = art.width();
    for (const MacPortraitPigment& pigment : pigments) {
        QImage recoloured = art.copy();
        pigment.recolour(recoloured);
        painter.drawImage(left, 0, recoloured);
        left += art.width();
    }
    return sheet;
}

}  // namespace

TEST(MacControlRender, everyControlInEveryThemeAndState)
{
    const Look looks[] = {
        {"frostedDark", MacGlassTheme::frostedDark, ColourScheme::dark, MacGlassLevel::glass(0.7)},
        {"frostedLight", MacGlassTheme::frostedLight, ColourScheme::light, MacGlassLevel::glass(0.78)},
        {"clearGlass", MacGlassTheme::clearGlass, ColourScheme::dark, MacGlassLevel::glass(0.12)},
        {"solidLight", std::nullopt, ColourScheme::light, MacGlassLevel::solid()},
        {"solidDark", std::nullopt, ColourScheme::dark, MacGlassLevel::solid()},
        {"solidLightBlueNoAccentScaled", std::nullopt, ColourScheme::light, MacGlassLevel::solid(), u"#5091F1"_s,
         false, 1.25},
        {"solidDarkPinkContrast", std::nullopt, ColourScheme::dark, MacGlassLevel::solid(), u"#E0337A"_s, true, 1,
         true},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        QImage image;
        {
            Sheet sheet(look, otherScheme(look.scheme));
            image = sheet.render();
            EXPECT_GT(distinctColours(image, 3), 200);
            expectCardsInTheirOwnColours(image, sheet);
            expectSwitchOpacities(image, sheet);
            const QString file = renderFolder(u"controls"_s) + u'/' + QString::fromLatin1(look.name) + u".png";
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
        Sheet fresh(look, look.scheme);
        EXPECT_TRUE(sameAsBuiltInScheme(image, fresh.render(), u"controls"_s, QString::fromLatin1(look.name)));
    }
}

TEST(MacControlRender, portraitInSeveralPigments)
{
    const QImage sheet = portraitSheet();
    EXPECT_GT(distinctColours(sheet, 3), 200);
    EXPECT_TRUE(sheet.save(renderFolder(u"controls"_s) + u"/portrait-pigments.png"_s));
}
