/*
 * Shows the voice settings page on a model loaded from a scripted hub and checks its rows: the
 * agent voice pickers, the speech language control and the Long replies pickers. Where a test
 * needs other hub data from the start, it changes hubSide before loaded(), since the rows are
 * built from what the hub reported. Choices go in through the widgets; results are read from the
 * widgets, the model's pending change and writes(), the requests that reached the hub. Later
 * changes arrive through refreshHubState() or reloadMachine(), and settleLayout() then brings the
 * shown section up to date before visibility is checked.
 */
#include "VoiceViewFixture.h"

#include "voices/MacAgentVoiceGroup.h"
#include "voices/MacSpeechSettingsRows.h"
#include "voices/MacVoiceCard.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class MacVoiceSettingRowsTest : public VoiceViewFixture {
protected:
    // The key goes into the name unchanged, so "CODEX" and "codex" lead to two different pickers.
    QComboBox* agentPicker(const QString& key) const { return find<QComboBox>(u"agent-voice-"_s + key); }
    // The texts shown in the agent's row, in order.
    QStringList agentRowTexts(const QString& key) const
    {
        // Needs a picker for this key, because the picker's parent widget stands for the row.
        QStringList texts;
        for (const QLabel* label : agentPicker(key)->parentWidget()->findChildren<QLabel*>()) {
            // A hidden label is still a child of the row, and isVisible() is also false while an
            // ancestor is hidden, so a closed disclosure gives an empty list.
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    }
    MacSpeechSettingsRows* speech() const { return section->speechRows(); }
    QStringList shownTexts(QWidget* part) const
    {
        QStringList texts;
        // The search covers the whole subtree, so labels in nested widgets count too.
        for (const QLabel* label : part->findChildren<QLabel*>()) {
            if (label->isVisible())
                texts.append(label->text());
        }
        return texts;
    }
    // Fetches the record of mac-1, which a loaded fixture counts as this machine. A change made to
    // hubSide.summary after loaded() reaches the rows this way. The model must be paired, as its
    // client is dereferenced.
    void reloadMachine() { runTask(model->refreshOwnMachine(*model->client(), u"mac-1"_s)); }
};

}  // namespace

TEST_F(MacVoiceSettingRowsTest, agentRowsShowTheirVoiceAndCommitAChoice)
{
    // "CODEX" differs from "codex" only in case: each is its own agent, and only "codex" has a voice.
    hubSide.byAgent = QJsonObject{{u"codex"_s, u"wren"_s}, {u"claude"_s, u"quill"_s}};
    hubSide.agents.append(HubVoiceSettings::agent(u"CODEX"_s, u"Codex CLI"_s));
    // Opened before the section is shown, because the disclosure starts closed and the row texts
    // below would not be visible.
    agentsOpen.setOpen(true);
    showSection(loaded());

    // byAgent has no "CODEX" entry, so this row falls back to the hub's default voice, Amber.
    EXPECT_EQ(agentPicker(u"CODEX"_s)->currentText(), u"Default (Amber)"_s);
    EXPECT_EQ(agentPicker(u"codex"_s)->currentText(), u"Wren"_s);
    // Quill is not installed: the picker shows "Choose voice" and the row says so.
    QComboBox* claude = agentPicker(u"claude"_s);
    // Five items: the placeholder, the default and the three installed voices. Quill cannot be
    // chosen again from here.
    EXPECT_EQ(itemTexts(claude), (QStringList{u"Choose voice"_s, u"Default (Amber)"_s, u"Amber"_s, u"Nova"_s, u"Wren"_s}));
    EXPECT_EQ(claude->currentText(), u"Choose voice"_s);
    EXPECT_TRUE(agentRowTexts(u"claude"_s).contains(u"Quill · Unavailable"_s));
    EXPECT_EQ(claude->accessibleName(), u"Claude"_s);

    choose(claude, u"nova"_s);
    // Waits for both the request and the end of the save; with the request alone, the checks below
    // could run while the reply is still being handled.
    ASSERT_TRUE(waitUntil([&] { return !writes().isEmpty() && !settings->saving(); }));
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"agent\":\"claude\",\"voice\":\"nova\"}"_s});
    // The picker follows the hub's value, which may arrive after the save has ended, hence a wait
    // of its own.
    ASSERT_TRUE(waitUntil([&] { return claude->currentText() == u"Nova"_s; }));
    EXPECT_EQ(claude, agentPicker(u"claude"_s)) << "rows are kept by agent key";
    EXPECT_FALSE(agentRowTexts(u"claude"_s).contains(u"Quill · Unavailable"_s));
}

TEST_F(MacVoiceSettingRowsTest, agentRowsWithoutEditAccessShowTheirVoiceAsText)
{
    // Edit access is taken away before loading, so the rows have no editable phase first.
    hubSide.desktopVoiceSettings = false;
    hubSide.byAgent = QJsonObject{{u"claude"_s, u"default"_s}, {u"codex"_s, u"quill"_s}};
    agentsOpen.setOpen(true);
    showSection(loaded());
    const QList<QLabel*> labels = section->agents()->card()->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels) {
        if (label->isVisible())
            texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Default (Amber)"_s)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"Quill · Unavailable"_s));
    // contains() compares whole entries, so "Quill · Unavailable" does not count as "Quill".
    EXPECT_FALSE(texts.contains(u"Quill"_s)) << "an unavailable voice gets no control, not even text";
    // The picker is hidden and not removed, so the lookup still has to find it.
    EXPECT_FALSE(agentPicker(u"codex"_s)->isVisible());
}

TEST_F(MacVoiceSettingRowsTest, theAgentsDisclosureStartsClosedAndItsSecondRowHasADivider)
{
    // agentsOpen is left alone here, so the card shows its initial state.
    showSection(loaded());
    EXPECT_TRUE(section->agents()->header()->isVisible());
    EXPECT_FALSE(section->agents()->card()->isVisible());
    QTest::mouseClick(section->agents()->header(), Qt::LeftButton);
    settleLayout();
    ASSERT_TRUE(section->agents()->card()->isVisible());
    // inherits() goes by the class name in the meta-object, so no header for the divider type is
    // needed. Each part adds 0 or 1 to the count.
    const QList<QWidget*> dividers = section->agents()->card()->findChildren<QWidget*>();
    int shownDividers = 0;
    for (const QWidget* part : dividers)
        shownDividers += part->inherits("MacRowDivider") && part->isVisible();
    EXPECT_EQ(shownDividers, 1) << "two agents, one divider between them";
}

TEST_F(MacVoiceSettingRowsTest, theLanguageIsAPickerOfTheOfferedCodesOrAMenuForAnotherCode)
{
    // This reference hides the fixture's pointer of the same name, so the test writes
    // settings.saving() and not settings->saving().
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    QComboBox* picker = find<QComboBox>(u"desktop-speech-language"_s);
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(itemTexts(picker), (QStringList{u"English"_s, u"Japanese"_s}));
    EXPECT_EQ(picker->currentText(), u"English"_s);
    EXPECT_EQ(picker->accessibleDescription(), u"Applies to hub speech"_s);
    // Asks the accessibility interface and not the widget, since that is what a screen reader
    // gets, including a name that comes from the row.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(picker);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), u"Speech language"_s) << "named by its row";
    EXPECT_EQ(read->text(QAccessible::Value), u"English"_s);
    EXPECT_FALSE(shownTexts(speech()->languageRow()).contains(u"Also used to transcribe everyone’s voice input."_s));

    // "es" is not among the offered codes, so the row changes from the combo box to a menu button.
    // Detection goes off in the same step, and the description changes with it.
    hubSide.language = u"es"_s;
    hubSide.sttLanguageDetection = false;
    refreshHubState();
    settleLayout();
    // Both controls answer to the same name and are told apart by their type; the combo box still
    // exists, hidden.
    QToolButton* menu = find<QToolButton>(u"desktop-speech-language"_s);
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(menu->text(), u"Spanish"_s);
    EXPECT_EQ(menu->accessibleName(), u"Speech language"_s);
    EXPECT_EQ(menu->accessibleDescription(), u"Also used to transcribe everyone’s voice input."_s);
    EXPECT_TRUE(shownTexts(speech()->languageRow()).contains(u"Also used to transcribe everyone’s voice input."_s));
    QStringList offered;
    // A QPointer becomes null when its action is deleted. A rebuilt menu would therefore fail the
    // comparison at the end, even if a new action got the old address.
    QList<QPointer<QAction>> items;
    for (QAction* action : menu->menu()->actions()) {
        offered.append(action->text());
        items.append(action);
    }
    // Spanish is the button's text but not an item, as the menu lists just the codes that can be
    // chosen.
    EXPECT_EQ(offered, (QStringList{u"English"_s, u"Japanese"_s}));

    // Item 1 is Japanese in the order checked above, which is why the request carries "ja".
    menu->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !writes().isEmpty() && !settings.saving(); }));
    EXPECT_EQ(writes(), QStringList{u"PUT /v1/settings/language {\"language\":\"ja\"}"_s});
    refreshHubState();
    settleLayout();
    const QList<QAction*> after = menu->menu()->actions();
    // Stops here if the sizes differ, because the loop uses the old size to index the new list.
    ASSERT_EQ(after.size(), items.size());
    for (qsizetype index = 0; index < items.size(); ++index)
        EXPECT_EQ(after[index], items[index].data()) << "the menu keeps its items across changes, item " << index;
}

// A language code the hub names is shown as written: its "&" is no Alt mnemonic.
TEST_F(MacVoiceSettingRowsTest, aLanguageTheHubNamesIsReadAsWrittenInTheMenu)
{
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    hubSide.language = u"x&y"_s;
    refreshHubState();
    settleLayout();
    QToolButton* menu = find<QToolButton>(u"desktop-speech-language"_s);
    ASSERT_TRUE(menu && menu->isVisible());
    // Qt reads a single "&" in a button text as the mark of a shortcut letter and shows "&&" as
    // one "&".
    EXPECT_EQ(menu->text(), u"x&&y"_s) << "shown as x&y";
    EXPECT_TRUE(menu->shortcut().isEmpty()) << "no Alt+Y";
}

TEST_F(MacVoiceSettingRowsTest, theLanguageControlWaitsOutTheCoolDown)
{
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    QComboBox* picker = find<QComboBox>(u"desktop-speech-language"_s);
    // A 409 with the code settings_busy is the answer that starts the cool-down.
    hub.on("PUT", u"/v1/settings/language"_s).reply(HubReply::error(409, u"settings_busy"_s, u"busy"_s));
    choose(picker, u"ja"_s);
    // The save must be over as well, or the picker could be disabled for that reason instead.
    ASSERT_TRUE(waitUntil([&] { return settings.languageCoolingDown() && !settings.saving(); }));
    EXPECT_FALSE(picker->isEnabled()) << "cooling down, though no save runs";
    EXPECT_TRUE(shownTexts(speech()->languageRow()).contains(u"Unsaved"_s));
    // Ended by hand, so the test does not depend on how long a cool-down lasts. The picker has to
    // follow within this call, as nothing waits before the next check.
    settings.endLanguageCooldown();
    EXPECT_TRUE(picker->isEnabled());
}

TEST_F(MacVoiceSettingRowsTest, longRepliesOfferLocalWhenTheMachineCanAndDraftTheFirstModel)
{
    hubSide.summary = QJsonObject{{u"mode"_s, u"claude"_s},
                                  {u"local_models"_s, QJsonArray{u"llama3.2:3b"_s, u"qwen:7b"_s}}};
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    QComboBox* mode = speech()->modePicker();
    // Local is offered because the machine lists models, although the saved mode is another one.
    EXPECT_EQ(itemTexts(mode), (QStringList{u"Off"_s, u"Local"_s, u"Cloud"_s}));
    EXPECT_EQ(mode->currentText(), u"Cloud"_s) << "claude counts as cloud";
    EXPECT_FALSE(speech()->modelRow()->isVisible());

    choose(mode, u"local"_s);
    settleLayout();
    // Choosing Local drafts a model along with the mode: the first entry of local_models.
    EXPECT_EQ(settings.pendingSummaryChange(), (MacSummaryChange{u"local"_s, u"llama3.2:3b"_s}));
    ASSERT_TRUE(speech()->modelRow()->isVisible());
    // The names are made from the ids, so "qwen:7b" reads "Qwen 7B", while choices and drafts keep
    // the id.
    EXPECT_EQ(itemTexts(speech()->modelPicker()), (QStringList{u"Llama3.2 3B"_s, u"Qwen 7B"_s}));
    EXPECT_EQ(speech()->modelPicker()->currentText(), u"Llama3.2 3B"_s);
    EXPECT_TRUE(shownTexts(speech()->modeRow()).contains(u"Unsaved"_s));
    EXPECT_TRUE(writes().isEmpty()) << "Long replies wait for the page's save";

    choose(speech()->modelPicker(), u"qwen:7b"_s);
    EXPECT_EQ(settings.pendingSummaryChange(), (MacSummaryChange{u"local"_s, u"qwen:7b"_s}));
    // The saved mode is "claude", which counts as cloud, so this choice equals the saved one
    // although the words differ.
    choose(mode, u"cloud"_s);
    EXPECT_FALSE(settings.pendingSummaryChange()) << "the saved mode drops the draft";
    EXPECT_FALSE(speech()->modelRow()->isVisible());
}

TEST_F(MacVoiceSettingRowsTest, longRepliesModeChoicesFollowTheMachinesModels)
{
    struct Case {
        const char* name;
        QJsonObject summary;
        QStringList modes;
        bool modelRow;
    };
    // Local is listed if the machine has models or has "local" saved, and the model row also needs
    // models to list. The last case must stay last, since the checks after the loop work on its
    // record.
    const Case cases[] = {
        {"noModelsNotLocal", {{u"mode"_s, u"off"_s}}, {u"Off"_s, u"Cloud"_s}, false},
        {"noModelsSavedLocal", {{u"mode"_s, u"local"_s}}, {u"Off"_s, u"Local"_s, u"Cloud"_s}, false},
        {"savedLocalWithModels",
         {{u"mode"_s, u"local"_s}, {u"model"_s, u"qwen:7b"_s}, {u"local_models"_s, QJsonArray{u"llama3.2:3b"_s, u"qwen:7b"_s}}},
         {u"Off"_s, u"Local"_s, u"Cloud"_s},
         true},
    };
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole object, so no models are left over from the case before.
        hubSide.summary = c.summary;
        reloadMachine();
        settleLayout();
        EXPECT_EQ(itemTexts(speech()->modePicker()), c.modes);
        EXPECT_EQ(speech()->modelRow()->isVisible(), c.modelRow);
    }
    // The saved local model: choosing another drafts it, choosing it again drops the draft.
    EXPECT_EQ(speech()->modelPicker()->currentText(), u"Qwen 7B"_s);
    choose(speech()->modelPicker(), u"llama3.2:3b"_s);
    EXPECT_EQ(settings.pendingSummaryChange(), (MacSummaryChange{u"local"_s, u"llama3.2:3b"_s}));
    choose(speech()->modelPicker(), u"qwen:7b"_s);
    EXPECT_FALSE(settings.pendingSummaryChange());
}

TEST_F(MacVoiceSettingRowsTest, anotherMachinesRecordShowsNoLongRepliesAndNoDivider)
{
    MacVoiceSettingsModel& settings = loaded();
    // Makes sure there is a summary that could be shown; without one the row would be missing for
    // another reason.
    ASSERT_TRUE(model->ownMachine() && model->ownMachine()->summary);
    hubSide.you = u"mac-2"_s;  // the record the hub model holds is now another machine's
    refreshHubState();
    showSection(settings);
    // The record is still held, so the row is hidden because of whose it is.
    EXPECT_TRUE(model->ownMachine() && model->ownMachine()->summary);
    EXPECT_TRUE(speech()->languageRow()->isVisible());
    EXPECT_FALSE(section->anchor(u"long-replies"_s)->isVisible());
    int shownDividers = 0;
    for (const QWidget* part : speech()->findChildren<QWidget*>())
        shownDividers += part->inherits("MacRowDivider") && part->isVisible();
    // The language row stands alone, with nothing to be divided from.
    EXPECT_EQ(shownDividers, 0);
}

TEST_F(MacVoiceSettingRowsTest, longRepliesPickersWaitForAnOnlineMachine)
{
    hubSide.machineOnline = false;
    showSection(loaded());
    // The saved choice stays on view while the machine is offline; it just cannot be changed.
    EXPECT_TRUE(speech()->modePicker()->isVisible());
    EXPECT_FALSE(speech()->modePicker()->isEnabled());
    EXPECT_FALSE(speech()->modelPicker()->isEnabled());
}
