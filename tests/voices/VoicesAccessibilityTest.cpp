// Every control of the Voices settings, open with its agents, while a preview plays, and of the
// voice-input controls, is one a screen reader can name.
#include "VoiceViewFixture.h"

#include "support/AccessibilityAudit.h"
#include "voices/MacVoiceInputSettingsControls.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class VoicesAccessibilityTest : public VoiceViewFixture {};

TEST_F(VoicesAccessibilityTest, everyControlOfTheVoicesSectionHasANameAndRole)
{
    agentsOpen.setOpen(true);
    showSection(loaded());
    EXPECT_TRUE(everyControlNamed(&host));

    player->hold = true;
    auto* preview = find<QAbstractButton>(u"voice-preview-nova"_s);
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settings->previewID() == u"nova"_s; }));
    settleLayout();
    EXPECT_EQ(preview->accessibleName(), u"Stop preview"_s);
    EXPECT_TRUE(everyControlNamed(&host));
}

TEST_F(VoicesAccessibilityTest, everyVoiceInputControlHasANameAndRole)
{
    host.layout()->addWidget(new MacVoiceInputSettingsControls);
    host.show();
    settleLayout();
    EXPECT_TRUE(everyControlNamed(&host));
}

}  // namespace
