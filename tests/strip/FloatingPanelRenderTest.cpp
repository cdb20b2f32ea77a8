// Renders the floating panel's card in each of its status rows, compact and large, unpinned and
// pinned, speaking with its glow, on glass and with the opaque fill, light and dark, over a busy
// desktop, and writes one sheet per look to renders/strip for a reviewer to look at. Each card is
// built in the other colour scheme and switched; one is checked against a card built afresh.

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassLevel.h"
#include "design/MacPanelBackdrop.h"
#include "strip/MacFloatingContent.h"
#include "strip/MacFloatingModel.h"
#include "support/RenderScene.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Size = MacFloatingPrefs::Size;
using Phase = MacTalkPhase;
using State = MacFloatingContent::State;

// The name labels failures and goes into the name given to the scheme comparison.
struct Row {
    QString name;
    MacFloatingStatus::Input input;
};

// The common starting point: paired, reachable and with nothing being said. The name lookup knows
// only the id "ada" and hands any other id back unchanged.
MacFloatingStatus::Input ready()
{
    MacFloatingStatus::Input in;
    in.paired = true;
    in.reachable = true;
    in.voiceName = u"Ada"_s;
    in.voiceDisplayName = [](const QString& id) { return id == u"ada"_s ? u"Ada"_s : id; };
    return in;
}

// Rows hold inputs, not finished statuses, so the texts on the sheet come from
// MacFloatingStatus::derive. Their order here is the order down the sheet.
QList<Row> rows()
{
    QList<Row> all;
    // Each change is applied to a fresh ready(), so no row inherits anything from the row before
    // it.
    const auto add = [&all](const QString& name, const std::function<void(MacFloatingStatus::Input&)>& change) {
        MacFloatingStatus::Input in = ready();
        change(in);
        all.append({name, in});
    };
    add(u"permission"_s, [](auto& in) { in.phase = Phase::permission; });
    add(u"opening"_s, [](auto& in) { in.phase = Phase::opening; });
    add(u"listening"_s, [](auto& in) { in.phase = Phase::recording; in.micOpen = true; });
    add(u"thinking"_s, [](auto& in) { in.phase = Phase::thinking; });
    add(u"choose"_s, [](auto& in) { in.phase = Phase::choose; });
    add(u"sending"_s, [](auto& in) { in.phase = Phase::sending; });
    add(u"speaking"_s, [](auto& in) {
        in.speakingVoice = u"ada"_s;
        in.speakingText = u"I opened a pull request for the caption fix and the tests pass on every platform."_s;
    });
    add(u"unpaired"_s, [](auto& in) { in.paired = false; });
    add(u"ready"_s, [](auto& in) { in.lastSpoken = u"The build is green again."_s; });
    add(u"notice"_s, [](auto& in) {
        in.phase = Phase::notice;
        in.notice = u"That was too short. Nothing was sent."_s;
    });
    add(u"unreachable"_s, [](auto& in) { in.reachable = false; });
    add(u"unreachableWithLast"_s, [](auto& in) {
        in.reachable = false;
        in.lastSpoken = u"The build is green again."_s;
    });
    return all;
}

struct Look {
    ColourScheme scheme;
    bool opaque;

    // Also part of the sheet's file name, for example "dark-opaque", so the four looks must give
    // four different names or one sheet would overwrite another.
    QString name() const
    {
        return QString(scheme == ColourScheme::dark ? u"dark"_s : u"light"_s) + (opaque ? u"-opaque"_s : u"-glass"_s);
    }
};

// One card on a glass body over a desktop, built in `builtIn` and switched to the look's scheme.
class Scene {
public:
    // The environment is written before the body and the card exist, so both are built under
    // `builtIn`. The glass theme follows the look from the start; only the colour scheme changes
    // afterwards.
    Scene(const Look& look, ColourScheme builtIn, const State& state)
    {
        using namespace MacEnvironment;
        write<MacColourSchemeKey>(&m_desktop, builtIn);
        write<MacGlassThemeKey>(&m_desktop, look.scheme == ColourScheme::dark ? MacGlassTheme::frostedDark
                                                                             : MacGlassTheme::frostedLight);
        const MacGlassLevel level = look.opaque ? MacGlassLevel::solid() : MacGlassLevel::glass(0.7);
        write<MacGlassKey>(&m_desktop, level);
        write<MacLowResourceKey>(&m_desktop, true);
        write<MacReduceTransparencyKey>(&m_desktop, look.opaque);
        // Created before the card, so it lies beneath it: later children are stacked on top.
        m_body = new MacPanelBackdrop(nullptr, &m_desktop);
        m_body->setLevel(level);
        m_body->setCornerRadius(MacFloatingContent::CornerRadius);
        // The clock stands still at 1000, so two cards built one after the other can be compared
        // without a difference in time.
        m_card = new MacFloatingContent(m_actions, [](const auto&) {}, [] { return 1000.0; }, &m_desktop);
        m_card->setState(state);
        // This has to come last, as it is the switch under test. When `builtIn` is already the
        // look's scheme it changes nothing, which is how the fresh card for the comparison is
        // made.
        write<MacColourSchemeKey>(&m_desktop, look.scheme);
    }

    QImage render()
    {
        // The desktop shows 12 points around the card on each side, and body and card share one
        // rectangle.
        const QSize size = m_card->size();
        m_desktop.resize(size + QSize(24, 24));
        m_body->setGeometry(12, 12, size.width(), size.height());
        m_card->move(12, 12);
        m_desktop.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_desktop));
        // Exposure alone does not mean that queued layout and paint work is done, so the event
        // loop turns a few times before the grab.
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
        return m_desktop.grab().toImage();
    }

private:
    RenderDesktop m_desktop;
    MacFloatingModel m_actions;
    MacPanelBackdrop* m_body = nullptr;
    MacFloatingContent* m_card = nullptr;
};

// Unpinned cards are drawn as hovered and pinned ones are not, so the columns also show the card
// with and without its grip dots. The microphone flag goes to the cue as well, to keep the face in
// step with the status.
State cardState(const MacFloatingStatus::Input& input, Size size, bool pinned)
{
    State state;
    state.status = MacFloatingStatus::derive(input);
    state.size = size;
    state.pinned = pinned;
    state.hovering = !pinned;
    state.cue.micOpen = input.micOpen;
    // Decided by the derived status, not by the input, so the glow appears just where the card
    // says that a voice is speaking.
    if (state.status.speaking) {
        // The light of a voice at its loudest on the right and the top.
        state.pools = {0.9, 0.7, 0.5, 0.3, 0.2, 0.1, 0.1, 0.2, 0.3, 0.2, 0.1, 0.1, 0.3, 0.5, 0.7, 0.9};
    }
    return state;
}

// Sheets of cards, one row of a sheet per status, its columns the sizes pinned and unpinned.
TEST(FloatingPanelRender, everyStatusRowInEverySizeAndLook)
{
    const QString folder = renderFolder(u"strip"_s);
    const Look looks[] = {{ColourScheme::light, false}, {ColourScheme::dark, false}, {ColourScheme::light, true},
                          {ColourScheme::dark, true}};
    const struct {
        Size size;
        bool pinned;
    } columns[] = {{Size::compact, false}, {Size::compact, true}, {Size::large, false}, {Size::large, true}};
    const QList<Row> all = rows();
    bool checked = false;
    for (const Look& look : looks) {
        SCOPED_TRACE(qPrintable(look.name()));
        // A cell fits the large card exactly in height: 152 plus two margins of 12 is 176. In
        // width 332 + 24 = 356 leaves 4 over.
        constexpr int CellWidth = 360;
        constexpr int CellHeight = 176;
        QImage sheet(CellWidth * 4, CellHeight * int(all.size()), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int row = 0; row < all.size(); ++row) {
            for (int column = 0; column < 4; ++column) {
                const State state = cardState(all[row].input, columns[column].size, columns[column].pinned);
                QImage card;
                {
                    // The inner scope closes this scene's window before another one is opened; the
                    // image outlives it.
                    Scene scene(look, otherScheme(look.scheme), state);
                    card = scene.render();
                }
                // A low bar that catches an empty or flat card; how the card looks is left to the
                // eye.
                EXPECT_GT(distinctColours(card), 20) << qPrintable(all[row].name);
                painter.drawImage(QPoint(column * CellWidth, row * CellHeight), card);
                if (checked)
                    continue;
                // One comparison is enough for the whole run, so it falls on the first cell: the
                // permission row, compact and unpinned, on light glass.
                checked = true;
                Scene fresh(look, look.scheme, state);
                EXPECT_TRUE(sameAsBuiltInScheme(card, fresh.render(), u"strip"_s, u"floating-"_s + all[row].name));
            }
        }
        // The painter has to let go of the sheet before it is saved.
        painter.end();
        const QString file = folder + u"/floating-"_s + look.name() + u".png"_s;
        EXPECT_TRUE(sheet.save(file)) << qPrintable(file);
    }
}

}  // namespace
