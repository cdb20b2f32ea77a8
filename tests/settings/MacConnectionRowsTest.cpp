/*
 * Clicks the connection rows' buttons over a hub model and a store whose failures and delays the
 * tests control, then checks which buttons show, what the confirmation sheet says and which
 * pairing survives. Forgetting takes two steps: the click puts a sheet on the panel, and
 * confirming that sheet starts the erasing. The outcome arrives asynchronously, so the tests spin
 * until the model, the store or the issue list shows it.
 */
#include "settings/MacConnectionRows.h"

#include "SettingsRowsFixture.h"

#include "design/MacButton.h"
#include "design/MacTextLabel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacConnectionRowsTest : public SettingsRowsFixture {
protected:
    MacConnectionRows& rowsOver(MacHubModel& hubModel)
    {
        return *place(new MacConnectionRows(&hubModel, issueSink()));
    }
    // The buttons shown, by title.
    static QStringList shown(const MacConnectionRows& rows)
    {
        // Visibility is asked relative to the rows, so the answer does not depend on the window
        // being on screen. The fixed order of the buttons lets a case compare the whole list.
        QStringList titles;
        for (MacButton* button : {rows.pairPhoneButton(), rows.pairButton(), rows.forgetButton()}) {
            if (button->isVisibleTo(&rows))
                titles.append(button->text());
        }
        return titles;
    }
};

TEST_F(MacConnectionRowsTest, followTheHubsPairingState)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;  // the address of the stored pairing
        bool confirmOnLaunch;
        bool addressShown;
        QStringList buttons;
    };
    const QString address = hub.baseUrl().toString();
    // In awaitingConfirmation an address is stored and shown, yet the first button still offers a
    // first pairing and no phone can be paired. Forgetting is already possible there, before the
    // pairing has been confirmed.
    const Case cases[] = {
        {"noPairing", std::nullopt, false, false, {u"Pair with your hub"_s}},
        {"awaitingConfirmation", u"https://hub.example.ts.net"_s, true, true,
         {u"Pair with your hub"_s, u"Forget connection…"_s}},
        {"paired", address, false, true, {u"Pair iPhone…"_s, u"Replace pairing…"_s, u"Forget connection…"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is filled before the model starts, so each case begins with what a launch
        // would find.
        store.stored = c.stored ? std::optional(Pairing(*c.stored, u"token-1"_s)) : std::nullopt;
        MacHubModel& hubModel = makeModel(c.confirmOnLaunch);
        runTask(hubModel.start());
        MacConnectionRows& rows = rowsOver(hubModel);
        EXPECT_EQ(shown(rows), c.buttons);
        EXPECT_EQ(rows.address()->isVisibleTo(&rows), c.addressShown);
        if (c.stored) {
            EXPECT_EQ(rows.address()->text(), hubModel.displayedHubURL());
        }
        if (c.confirmOnLaunch) {
            rows.forgetButton()->click();
            ASSERT_TRUE(panel.sheet());
            EXPECT_EQ(panel.sheet()->message, u"Disconnect this Mac from https://hub.example.ts.net. You’ll need a new "
                                              "pairing link to reconnect."_s)
                << "it names the pairing that waits";
            panel.cancelSheet();
        }
        // These rows were built on this turn's model, so they go before the next turn makes
        // another.
        delete &rows;
    }
}

TEST_F(MacConnectionRowsTest, forgettingAsksFirstAndKeepingChangesNothing)
{
    MacConnectionRows& rows = rowsOver(startPaired());
    rows.forgetButton()->click();
    ASSERT_TRUE(panel.sheet());
    const MacPanelConfirmation& sheet = *panel.sheet();
    EXPECT_EQ(sheet.title, u"Forget this connection?"_s);
    EXPECT_EQ(sheet.confirm, u"Forget connection"_s);
    EXPECT_EQ(sheet.cancel, u"Keep connection"_s);
    EXPECT_TRUE(sheet.destructive);
    EXPECT_EQ(sheet.target, std::nullopt);
    panel.cancelSheet();
    EXPECT_TRUE(model->pairing().has_value());
    EXPECT_EQ(store.clears, 0);

    // The count was still 0 after the cancelled sheet, so the 1 below comes from this confirmed
    // one alone.
    rows.forgetButton()->click();
    confirmSheet();
    ASSERT_TRUE(TestHub::spinUntil([&] { return !model->pairing().has_value(); }));
    EXPECT_EQ(store.clears, 1);
    EXPECT_EQ(shown(rows), QStringList{u"Pair with your hub"_s});
    EXPECT_FALSE(rows.address()->isVisibleTo(&rows));
    EXPECT_TRUE(issues.isEmpty());
}

TEST_F(MacConnectionRowsTest, aStoreThatCannotForgetSaysSoAndKeepsThePairing)
{
    MacConnectionRows& rows = rowsOver(startPaired());
    store.failClear = true;
    rows.forgetButton()->click();
    confirmSheet();
    // Waits for the message and not for the pairing: the pairing is there before the attempt too,
    // so checking it at once would prove nothing.
    ASSERT_TRUE(TestHub::spinUntil([&] { return !issues.isEmpty(); }));
    EXPECT_EQ(issues, QStringList{u"Couldn’t forget the connection."_s});
    EXPECT_TRUE(model->pairing().has_value());
}

TEST_F(MacConnectionRowsTest, aForgetOvertakenByAnotherPairingSaysNothing)
{
    MacConnectionRows& rows = rowsOver(startPaired());
    // The sheet is opened for the first pairing but committed once token-2 has taken its place, so
    // the commit must leave the store untouched.
    rows.forgetButton()->click();
    runTask(model->pair(hubPairing(u"token-2"_s)));
    ASSERT_EQ(model->pairing(), hubPairing(u"token-2"_s));
    runSheetCommit();
    EXPECT_EQ(model->pairing(), hubPairing(u"token-2"_s)) << "the new pairing stays";
    EXPECT_EQ(store.clears, 0);

    // Replaced while the store erases it: the pair that began meanwhile wins, quietly.
    store.holdWrites = true;
    rows.forgetButton()->click();
    confirmSheet();
    ASSERT_TRUE(TestHub::spinUntil([&] { return store.writesWaiting == 1; }));
    // Counted before the new pairing starts: a higher count later shows that it has reached the
    // hub while the erase is still held in the store.
    const qsizetype reads = stateRequests();
    QCoro::Task<> pairing = model->pair(hubPairing(u"token-3"_s));
    ASSERT_TRUE(TestHub::spinUntil([&] { return stateRequests() > reads; }));
    store.releaseWrites();
    runTask(std::move(pairing));
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->pairing() == hubPairing(u"token-3"_s); }));
    // One more pass of the event loop lets a late complaint from the overtaken forget arrive
    // before the list is checked.
    QApplication::processEvents();
    EXPECT_TRUE(issues.isEmpty()) << issues.join(u'|').toStdString();
}

TEST_F(MacConnectionRowsTest, theEntriesOpenTheirPagesAndNameTheButtonForFocusToComeBack)
{
    MacConnectionRows& rows = rowsOver(startPaired());
    rows.pairPhoneButton()->click();
    EXPECT_EQ(panel.page(), MacPanelPage::pairPhone);
    panel.goBack();
    rows.pairButton()->click();
    EXPECT_EQ(panel.page(), MacPanelPage::pairing);
    EXPECT_EQ(rows.pairButton()->accessibleName(), u"Replace pairing…"_s);
    EXPECT_EQ(MacConnectionRows::forgetConnectionMessage(std::nullopt), u"You’ll need a new pairing link to reconnect."_s);
}

}  // namespace
