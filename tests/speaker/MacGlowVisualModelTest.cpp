/*
 * Applies pairs of glow states to a MacGlowVisualModel and counts its changed signals. The model
 * keeps the values it last published and takes over a new one only when the difference is visible
 * or a lit value goes dark. What one apply leaves behind therefore decides what the next one
 * publishes.
 */
#include "speaker/MacGlowVisualModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

MacGlowState lit(double eyes, double pool = 0.5)
{
    MacGlowState state;
    state.eyes = eyes;
    state.pools.fill(pool);
    return state;
}

}  // namespace

TEST(MacGlowVisualModel, publishesOnlyVisibleChanges)
{
    struct Case {
        const char* name;
        MacGlowState before;
        MacGlowState after;
        int publications;
    };
    // Eyes moving by 0.007 stay quiet and by 0.009 publish. A fall to exactly zero publishes
    // however small it is, or a faint glow would stay lit for good.
    const Case cases[] = {
        {"eyesDriftBelowThreshold", lit(0.5), lit(0.507), 0},
        {"eyesMoveAboveThreshold", lit(0.5), lit(0.509), 1},
        {"eyesGoDark", lit(0.001), lit(0), 1},
        {"poolsDrift", lit(0.5, 0.5), lit(0.5, 0.505), 0},
        {"poolGoesDark", lit(0.5, 0.003), lit(0.5, 0), 1},
        {"nothingChanges", lit(0.5), lit(0.5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacGlowVisualModel model;
        model.apply(c.before);
        // The spy starts after the first apply, so only the second one is counted.
        QSignalSpy changed(&model, &MacGlowVisualModel::changed);
        model.apply(c.after);
        EXPECT_EQ(changed.count(), c.publications);
    }
}

TEST(MacGlowVisualModel, keepsUnpublishedDriftOutOfItsFields)
{
    MacGlowVisualModel model;
    model.apply(lit(0.5, 0.5));
    // The eyes' change publishes, but the pools' drift of 0.005 isn't carried along with it.
    model.apply(lit(0.6, 0.505));
    EXPECT_EQ(model.eyes(), 0.6);
    EXPECT_EQ(model.pools()[0], 0.5);
    EXPECT_TRUE(model.hasActivePools());
}

TEST(MacGlowVisualModel, followsTheOpeningOfALine)
{
    MacGlowVisualModel model;
    MacGlowState state;
    state.metadata = MacMeterMetadata{};
    // The flag is the only difference from a new model, so the one signal comes from it.
    state.metadata->isOpening = true;
    QSignalSpy changed(&model, &MacGlowVisualModel::changed);
    model.apply(state);
    EXPECT_TRUE(model.isOpening());
    EXPECT_FALSE(model.hasActivePools());
    EXPECT_EQ(changed.count(), 1);
}

TEST(MacGlowVisualModel, resetDarkensOnceAndOnlyWhenLit)
{
    MacGlowVisualModel model;
    QSignalSpy changed(&model, &MacGlowVisualModel::changed);
    model.reset();
    EXPECT_EQ(changed.count(), 0);
    model.apply(lit(0.5));
    model.reset();
    model.reset();
    // One signal is from apply and one from the first reset; the second reset finds the model dark
    // already.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.eyes(), 0);
    EXPECT_FALSE(model.hasActivePools());
    EXPECT_EQ(model.pools()[3], 0);
}
