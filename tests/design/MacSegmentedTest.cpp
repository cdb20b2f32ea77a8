/*
 * Drives a segmented control with mouse, keys and environment values and checks its selection,
 * faces, layout and accessibility. The fixture shows three segments with the middle one chosen,
 * and answers each selection request by recording it and writing the value back with
 * setSelection(), so a click goes from segment to request to handler to selection. The last test
 * builds its own control with a different look instead.
 */
#include "design/MacSegmented.h"

#include "ControlHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacSegmentedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_control = new MacSegmented(u"Layout"_s, {{u"portrait"_s, u"Portrait"_s}, {u"text"_s, u"Text"_s},
                                                  {u"pill"_s, u"Pill"_s}},
                                     m_window.root());
        m_control->move(10, 10);
        m_control->resize(300, m_control->sizeHint().height());
        m_control->setSelection(u"text"_s);
        // Connected after the first setSelection(), so m_requests holds only what the tests bring
        // about.
        QObject::connect(m_control, &MacSegmented::selectionRequested, m_control, [this](const QVariant& value) {
            m_requests.append(value.toString());
            m_control->setSelection(value);
        });
        m_window.show();
    }

    MacButton* segment(int index) const { return m_control->segment(index); }
    void click(int index) { QTest::mouseClick(segment(index), Qt::LeftButton, {}, segment(index)->rect().center()); }
    // Reads the environment at each call, so after a switch of scheme it gives the ink of the new
    // one.
    QColor ink(qreal opacity) const
    {
        return withOpacity(segment(0)->environment().colour(MacPalette::ink), opacity);
    }

    ControlWindow m_window;
    MacSegmented* m_control = nullptr;
    QStringList m_requests;
};

}  // namespace

TEST_F(MacSegmentedTest, clickSelectsAndReclickWritesAgain)
{
    click(0);
    EXPECT_EQ(m_control->selection(), u"portrait"_s);
    // This click lands on the segment already chosen and still has to send a request.
    click(0);
    EXPECT_EQ(m_requests, (QStringList{u"portrait"_s, u"portrait"_s}));
    EXPECT_TRUE(segment(0)->isSelected());
    EXPECT_FALSE(segment(1)->isSelected());
}

TEST_F(MacSegmentedTest, segmentsShareTheTrayEqually)
{
    // Of 300 pixels, 2 go at either end and 2 in each of the two gaps, which leaves 292 for three
    // segments: a little over 97 each, so whole widths may differ by one.
    const int width = segment(0)->width();
    EXPECT_NEAR(segment(1)->width(), width, 1);
    EXPECT_NEAR(segment(2)->width(), width, 1);
    EXPECT_EQ(segment(0)->x(), 2);
    // QRect::right() is the last pixel inside, so the gap is the distance less one; likewise a
    // right edge at the width less 3 leaves 2 pixels free.
    EXPECT_EQ(segment(1)->x() - segment(0)->geometry().right() - 1, 2);
    EXPECT_EQ(segment(2)->geometry().right(), m_control->width() - 3);
}

TEST_F(MacSegmentedTest, onlyTheSegmentsOwnActivationSelects)
{
    segment(1)->setFocus();
    pressKey(segment(1), Qt::Key_Right);
    pressKey(segment(1), Qt::Key_Left);
    EXPECT_TRUE(m_requests.isEmpty());
    EXPECT_EQ(m_control->selection(), u"text"_s);
    pressKey(segment(2), Qt::Key_Space);
    EXPECT_EQ(m_control->selection(), u"pill"_s);
    EXPECT_EQ(m_requests.size(), 1);
}

TEST_F(MacSegmentedTest, disabledControlIgnoresInputButKeepsItsLook)
{
    const MacButtonFace before = segment(1)->face();
    m_control->setEnabled(false);
    click(0);
    pressKey(segment(0), Qt::Key_Space);
    EXPECT_TRUE(m_requests.isEmpty());
    EXPECT_EQ(argb(segment(1)->face().fill), argb(before.fill));
    EXPECT_EQ(argb(segment(1)->face().label), argb(before.label));
}

TEST_F(MacSegmentedTest, facesBySelectionAndState)
{
    const MacTheme::Swatches& swatches = MacTheme::defaultTheme().swatches;
    const MacControlEnvironment& environment = segment(1)->environment();
    EXPECT_EQ(argb(segment(1)->face().fill), argb(environment.colour(swatches.accent)));
    EXPECT_EQ(argb(segment(1)->face().label), argb(environment.colour(swatches.onAccent)));
    EXPECT_EQ(segment(1)->face().font.weight(), QFont::DemiBold);
    EXPECT_EQ(segment(0)->face().font.weight(), QFont::Normal);
    EXPECT_EQ(segment(0)->face().fill.alpha(), 0);

    QTest::mouseMove(segment(0), segment(0)->rect().center());
    EXPECT_EQ(argb(segment(0)->face().fill), argb(ink(0.08)));
    // The pointer still rests on the first segment, so this also shows that pressed wins over
    // hover.
    m_window.provide<MacForcedStateKey>(MacControlState::pressed);
    EXPECT_EQ(argb(segment(0)->face().fill), argb(ink(0.14)));
    EXPECT_EQ(argb(segment(1)->face().fill), argb(environment.colour(swatches.accentPressed)));

    // Without accent colours the chosen segment is an opaque ink pill with its title in surface.
    m_window.provide<MacForcedStateKey>(std::nullopt);
    m_window.provide<MacColourSchemeKey>(ColourScheme::dark);
    m_window.provide<MacThemeKey>(MacTheme::make(u"#E1FF42", false, false, false));
    EXPECT_EQ(argb(segment(1)->face().fill), argb(ink(1)));
    EXPECT_EQ(argb(segment(1)->face().label), argb(MacPalette::surface.resolve({ColourScheme::dark, false})));
}

TEST_F(MacSegmentedTest, unmatchedAndSharedValues)
{
    // A value that no segment has clears the choice instead of keeping the last one.
    m_control->setSelection(u"gone"_s);
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(segment(index)->isSelected());
        EXPECT_EQ(segment(index)->face().font.weight(), QFont::Normal);
    }
    // Segments are matched by value, so two that share one are chosen together.
    MacSegmented twins(u"Twins"_s, {{1, u"One"_s}, {1, u"Uno"_s}, {2, u"Two"_s}});
    twins.setSelection(1);
    EXPECT_TRUE(twins.segment(0)->isSelected());
    EXPECT_TRUE(twins.segment(1)->isSelected());
    EXPECT_FALSE(twins.segment(2)->isSelected());
}

TEST_F(MacSegmentedTest, scaledHeightAndFixedTray)
{
    m_window.provide<MacUIScaleKey>(1.25);
    EXPECT_GE(segment(0)->sizeHint().height(), 30);
    EXPECT_DOUBLE_EQ(points(segment(0)->face().font), 15);
    EXPECT_DOUBLE_EQ(segment(0)->face().cornerRadius, 6);
    // The tray's padding of 2 above and below is not scaled, or the difference would be 5.
    EXPECT_EQ(m_control->sizeHint().height(), segment(0)->sizeHint().height() + 4);
}

TEST_F(MacSegmentedTest, accessibilityGroupsNamedSegments)
{
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(m_control);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Layout");
    // Asserted because the results of child() are used below without a check.
    ASSERT_EQ(group->childCount(), 3);
    EXPECT_EQ(group->child(1)->text(QAccessible::Name), u"Text");
    EXPECT_TRUE(group->child(1)->state().checked);
    EXPECT_FALSE(group->child(0)->state().checked);
}

TEST(MacSegmentedLook, aCompactLookSetsSegmentsAsWideAsTheirTitlesAndPlacesThemAgainOnAChoice)
{
    ControlWindow window;
    const MacSegmented::Look look{
        .trayPadding = 3,
        .spacing = 4,
        .trayRadius = 7,
        .equalWidths = false,
        .segmentStyle = [](bool selected) -> MacButtonStyle { return MacSegmentStyle{selected}; }};
    auto* control = new MacSegmented(u"Mode"_s, {{1, u"A"_s}, {2, u"Much longer"_s}}, look, window.root());
    window.show();
    control->resize(control->sizeHint());
    // Widths are compared with the size hints as they stand at the call, so the same checks serve
    // before and after the choice.
    const auto placedAsWideAsTheirTitles = [&] {
        MacButton* first = control->segment(0);
        MacButton* second = control->segment(1);
        EXPECT_EQ(first->width(), first->sizeHint().width());
        EXPECT_EQ(second->width(), second->sizeHint().width());
        EXPECT_LT(first->width(), second->width());
        EXPECT_EQ(first->pos(), QPoint(3, 3));
        EXPECT_EQ(second->x(), first->geometry().right() + 1 + 4);
        // One gap of 4 and the padding of 3 at both ends, on top of the widths of the two
        // segments.
        EXPECT_EQ(control->sizeHint().width(), first->width() + 4 + second->width() + 2 * 3);
    };
    placedAsWideAsTheirTitles();
    // The chosen title is semibold, so wider: the row is placed again.
    control->setSelection(2);
    // The control is not resized in between, so the new widths have to come from the choice
    // itself.
    placedAsWideAsTheirTitles();
}
