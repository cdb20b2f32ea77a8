/*
 * Checks a voice list that makes row widgets just for the places near the scroll view, while still
 * giving a frame for every voice. The fixture fills the fake hub with voices, the model loads
 * them, and a real scroll area moves over the section so that made rows can be compared with their
 * frames. hubSide has to be filled before loaded(), and settleLayout() has to run before any
 * geometry is read. The last test swaps in three voices and shows the section without the scroll
 * area, to follow row heights as their content changes.
 */
#include "VoiceViewFixture.h"

#include "voices/MacDefaultVoiceGroup.h"
#include "voices/MacDefaultVoiceList.h"
#include "voices/MacDefaultVoiceRow.h"
#include "voices/detail/VoiceRowBody.h"

#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Enough voices that a 560 pixel view covers a small part of the list; the first test requires
// fewer than Voices / 4 = 100 rows to be made.
constexpr int Voices = 400;

// Pads to three digits, so 7 gives "voice_007". The Tab test gets the index back by cutting the
// six characters of "voice_", so a change to the prefix must be made there too.
QString voiceID(int index)
{
    return u"voice_%1"_s.arg(index, 3, 10, QLatin1Char('0'));
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    std::set<QObject*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.insert(watched);
        // False passes the event on, so the watched row still paints as usual.
        return false;
    }
};

class MacDefaultVoiceListTest : public VoiceViewFixture {
protected:
    MacDefaultVoiceListTest()
    {
        // Indexes 3, 8, 13 and so on are downloadable. Voices 0 and 351, which the first test
        // uses, are installed, since 351 % 5 is 1.
        hubSide.voices = QJsonArray();
        for (int index = 0; index < Voices; ++index) {
            hubSide.voices.append(HubVoiceSettings::voice(voiceID(index), u"Voice %1"_s.arg(index),
                                                          index % 5 == 3 ? u"downloadable"_s : u"installed"_s));
        }
        hubSide.defaultVoice = voiceID(0);
    }

    // The open section in a scroll area of the panel's size, as the settings page holds it.
    void showScrolled(MacVoiceSettingsModel& settings)
    {
        voicesOpen.setOpen(true);
        section = new MacVoiceSettingsSection(&settings, model.get(), &voicesOpen, &agentsOpen);
        scroll = new QScrollArea;
        // Lets the section follow the viewport's width and grow to its own height, while the fixed
        // height keeps the number of rows in view independent of the host window.
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(560);
        scroll->setWidget(section);
        host.layout()->addWidget(scroll);
        host.show();
        settleLayout();
    }

    MacDefaultVoiceList& list() const { return *section->defaultVoices()->list(); }

    // The part of the list in the scroll area's view, in the list's coordinates.
    QRect inView() const
    {
        // The origin goes negative as the list scrolls up. With the list's top at y = -1000, a 560
        // pixel viewport moves to 1000..1560 in list coordinates, and the intersection cuts off
        // whatever lies outside the list.
        const QPoint origin = list().mapTo(scroll->viewport(), QPoint());
        return scroll->viewport()->rect().translated(-origin) & list().rect();
    }

    void scrollTo(const QString& id)
    {
        // The frame comes from the list and not from a widget, so this works for a row that is not
        // made yet.
        const QRect frame = list().rowFrame(id);
        ASSERT_FALSE(frame.isEmpty()) << qPrintable(id);
        const QPoint centre = list().mapTo(section, frame.center());
        // A margin of a full row height around the centre brings the whole row into view: a row 40
        // high centred at 1000 spans 980..1020, and 960..1040 is asked for.
        scroll->ensureVisible(centre.x(), centre.y(), 0, frame.height());
        settleLayout();
    }

    // Every row whose place shows is made, where its place is.
    void expectRowsMadeInView() const
    {
        const QRect view = inView();
        ASSERT_FALSE(view.isEmpty());
        for (int index = 0; index < Voices; ++index) {
            const QString id = voiceID(index);
            const QRect frame = list().rowFrame(id);
            MacDefaultVoiceRow* row = list().row(id);
            if (frame.intersects(view)) {
                ASSERT_TRUE(row) << "a row in view is missing: " << qPrintable(id);
                EXPECT_TRUE(row->isVisible()) << qPrintable(id);
            }
            // A row made outside the view is allowed, but it must already sit at its frame and
            // hold the right voice.
            if (row) {
                EXPECT_EQ(row->geometry(), frame) << qPrintable(id);
                EXPECT_EQ(row->facts().id, id);
            }
        }
    }

    // No row is made beyond a screenful from the view.
    void expectNoRowMadeFarFromView() const
    {
        const QRect view = inView();
        // One view height is added above and below: a view of 1000..1560 reaches from 440 to 2120.
        const QRect reach = view.adjusted(0, -view.height(), 0, view.height());
        for (MacDefaultVoiceRow* row : list().rows())
            EXPECT_TRUE(row->geometry().intersects(reach)) << qPrintable(row->facts().id) << " is made far from view";
    }

    QPointer<QScrollArea> scroll;
};

}  // namespace

TEST_F(MacDefaultVoiceListTest, makesOnlyTheRowsNearTheViewAndTheRestAsTheyScrollIntoIt)
{
    MacVoiceSettingsModel& settings = loaded();
    showScrolled(settings);
    ASSERT_EQ(list().count(), Voices);
    expectRowsMadeInView();
    expectNoRowMadeFarFromView();
    EXPECT_LT(list().rows().size(), Voices / 4);
    // A QPointer turns null if the row is deleted, so the later comparison can't be fooled by a
    // new row at the same address.
    const QPointer<MacDefaultVoiceRow> first = list().row(voiceID(0));
    ASSERT_TRUE(first);

    // A preview playing while its row is not made yet shows once the row is.
    const QString late = voiceID(351);
    // The row must be missing here, or the preview state would arrive as an update and not when
    // the row is made.
    ASSERT_FALSE(list().row(late));
    player->hold = true;
    settings.togglePreview(model->voiceCatalog()->voices[351]);
    ASSERT_TRUE(waitUntil([&] { return settings.previewID() == late; }));

    scrollTo(late);
    expectRowsMadeInView();
    MacDefaultVoiceRow* row = list().row(late);
    ASSERT_TRUE(row);
    EXPECT_TRUE(inView().contains(row->geometry()));
    EXPECT_EQ(row->body()->objectName(), u"default-voice-"_s + late);
    EXPECT_EQ(row->body()->accessibleName(), u"Voice 351"_s);
    EXPECT_EQ(row->body()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(find<QAbstractButton>(u"voice-preview-"_s + late));
    EXPECT_EQ(find<QAbstractButton>(u"voice-preview-"_s + late)->accessibleName(), u"Stop preview"_s);
    EXPECT_EQ(first, list().row(voiceID(0))) << "a row once made stays";

    // Only the rows in view paint.
    PaintCounter counter;
    for (MacDefaultVoiceRow* made : list().rows())
        made->installEventFilter(&counter);
    QPixmap frame(scroll->viewport()->size());
    // render() paints synchronously, so the counter is complete when it returns.
    scroll->viewport()->render(&frame);
    ASSERT_FALSE(counter.painted.empty());
    for (QObject* painted : counter.painted) {
        // The cast holds because the filter was installed on these rows and nothing else.
        auto* made = static_cast<MacDefaultVoiceRow*>(painted);
        EXPECT_TRUE(made->geometry().intersects(inView())) << qPrintable(made->facts().id) << " painted out of view";
    }

    // A row made late chooses its voice with one write, as any row does.
    settings.togglePreview(model->voiceCatalog()->voices[351]);
    QTest::mouseClick(find<QWidget>(u"default-voice-"_s + late), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->voiceCatalog()->defaultVoice == late; }));
    // Comparing the whole list of writes also shows that scrolling and toggling the preview wrote
    // nothing.
    EXPECT_EQ(writes(), QStringList{u"POST /v1/voices {\"voice\":\"%1\"}"_s.arg(late)});
    EXPECT_TRUE(list().row(late)->facts().selected);
}

TEST_F(MacDefaultVoiceListTest, rowsMadeOutOfOrderAreReachedByTabInCatalogOrder)
{
    showScrolled(loaded());
    // Visiting 300, 150 and 0 makes rows against catalog order, so a focus chain that merely
    // followed creation would fail below.
    scrollTo(voiceID(300));
    scrollTo(voiceID(150));
    scrollTo(voiceID(0));

    // The stops of the rows, as Tab walks them from the control before the list.
    QList<QWidget*> stops;
    for (MacDefaultVoiceRow* row : list().rows()) {
        stops.append(row->body());
        if (row->previewButton())
            stops.append(row->previewButton());
    }
    ASSERT_GT(list().rows().size(), 3);
    QList<QWidget*> walked;
    QWidget* start = section->header();
    // The focus chain is a ring, so one walk from the header back to itself meets every widget in
    // the window once.
    for (QWidget* at = start->nextInFocusChain(); at != start; at = at->nextInFocusChain()) {
        if (stops.contains(at))
            walked.append(at);
        else if (!walked.isEmpty() && walked.size() < stops.size() && at->isVisible()
                 && at->focusPolicy() & Qt::TabFocus)
            ADD_FAILURE() << "a control outside the list sits among its rows: " << at->metaObject()->className()
                          << " " << qPrintable(at->objectName()) << " " << qPrintable(at->accessibleName());
    }
    // Equal lists prove both the order and that no stop was left out.
    EXPECT_EQ(walked, stops);

    // Tab goes on through rows the list makes as the focus scrolls down.
    QApplication::setActiveWindow(&host);
    list().rows().constFirst()->body()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list().rows().constFirst()->body()->hasFocus(); }));
    int reached = 0;
    for (int press = 0; press < 120; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Body and preview button are direct children of their row; the cast gives null once focus
        // lands elsewhere.
        auto* row = qobject_cast<MacDefaultVoiceRow*>(QApplication::focusWidget()->parentWidget());
        ASSERT_TRUE(row) << "Tab left the list at press " << press;
        const int index = row->facts().id.mid(6).toInt();
        // The index may repeat, because a row can hold two stops. At two stops a row, 120 presses
        // from row 0 end at row 60, above the 40 required below.
        ASSERT_GE(index, reached) << "Tab went back at press " << press;
        reached = index;
    }
    EXPECT_GT(reached, 40);
}

TEST_F(MacDefaultVoiceListTest, rowsTakeTheHeightOfWhatTheyShowAsItChanges)
{
    hubSide.voices = QJsonArray{HubVoiceSettings::voice(u"amber"_s, u"Amber"_s),
                                HubVoiceSettings::voice(u"nova"_s, u"Nova"_s),
                                HubVoiceSettings::voice(u"quill"_s, u"Quill"_s, u"downloadable"_s)};
    hubSide.defaultVoice = u"amber"_s;
    MacVoiceSettingsModel& settings = loaded();
    showSection(settings);
    // Rows must touch without gaps: heights of 40, 56 and 40 would put the tops at 0, 40 and 96
    // and make the list 136 high.
    const auto expectStacked = [&](const char* when) {
        SCOPED_TRACE(when);
        int top = 0;
        for (MacDefaultVoiceRow* row : list().rows()) {
            EXPECT_EQ(row->y(), top) << qPrintable(row->facts().id);
            EXPECT_EQ(row->height(), row->sizeHint().height()) << qPrintable(row->facts().id);
            top += row->height();
        }
        EXPECT_EQ(list().height(), top);
    };
    ASSERT_EQ(list().rows().size(), 3);
    expectStacked("loaded");

    // A failed preview adds a line to its row, and the rows below it make room.
    player->playWorks = false;
    QTest::mouseClick(find<QAbstractButton>(u"voice-preview-nova"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return settings.previewIssueID() == u"nova"_s; }));
    settleLayout();
    expectStacked("after a failed preview");

    // The hub stops being reachable: the preview buttons go.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    // The failed refresh both throws to its caller and marks the model unreachable; the list
    // reacts to the latter.
    EXPECT_THROW(runTask(model->refreshState(*model->client(), true)), HubError);
    ASSERT_FALSE(model->reachable());
    settleLayout();
    // The button is hidden but still exists, so the row has to leave it out of its size hint.
    EXPECT_FALSE(list().row(u"nova"_s)->previewButton()->isVisible());
    expectStacked("unreachable");
}
