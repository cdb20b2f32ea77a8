#include "threadlist/MacThreadRowDelegate.h"

#include "threadlist/MacThreadListModel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Width = 420;

SessionCard baseCard()
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = u"t1"_s;
    card.label = u"Fix the build"_s;
    card.agent = u"codex"_s;
    card.machine = u"Studio"_s;
    card.ago = 300;
    return card;
}

// Where a row's parts lie, from the delegate's own measures.
struct Areas {
    QRect glyph;
    QRect titleLeft;
    QRect titleRight;
    QRect detail;
};

class MacThreadRowDelegateTest : public ::testing::Test {
protected:
    MacThreadRowDelegateTest() { delegate.setEnvironment(environment, 1); }

    QImage paint(const SessionCard& card, int row = 0, QStyle::State state = QStyle::State_Enabled,
                 std::optional<QString> badge = std::nullopt)
    {
        QList<MacThreadRow> rows;
        for (int index = 0; index <= row; ++index)
            rows.append(MacThreadRow::make(card, std::nullopt, badge, std::nullopt));
        rows.last().session.thread = u"t-last"_s;
        model.setRows(rows);
        QImage image(Width, delegate.rowHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = state;
        delegate.paint(&painter, option, model.index(row));
        return image;
    }

    // The title line takes the upper half of the row and the detail line the lower; the text
    // column starts after 9 points of padding, the 14-point glyph column and 9 points of spacing.
    Areas areas() const
    {
        const int split = delegate.rowHeight() / 2 + 1;
        return {QRect(0, 0, 32, delegate.rowHeight()), QRect(32, 1, Width / 2 - 32, split - 1),
                QRect(Width / 2, 1, Width / 2, split - 1), QRect(32, split, Width - 32, delegate.rowHeight() - split)};
    }

    // The smallest rectangle holding every pixel that differs; empty when none does.
    static QRect differing(const QImage& a, const QImage& b)
    {
        QRect box;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    MacControlEnvironment environment;
    MacThreadRowDelegate delegate;
    MacThreadListModel model;
};

}  // namespace

TEST_F(MacThreadRowDelegateTest, eachMarkIsPaintedWhereItsLineIs)
{
    const QImage base = paint(baseCard());
    const Areas where = areas();
    struct Case {
        const char* name;
        std::function<void(SessionCard&)> change;
        std::optional<QString> badge;
        // The area the change must stay in.
        QRect Areas::*inside;
    };
    const Case cases[] = {
        {"pinBeforeTheTitle", [](SessionCard& card) { card.pinned = true; }, std::nullopt, &Areas::titleLeft},
        {"offlineMarkBeforeTheAge", [](SessionCard& card) { card.online = false; }, std::nullopt, &Areas::titleRight},
        {"ageAtTheEnd", [](SessionCard& card) { card.ago = 90'000; }, std::nullopt, &Areas::titleRight},
        {"attentionChip", [](SessionCard&) {}, u"Needs you"_s, &Areas::detail},
        {"historyWarning", [](SessionCard& card) {
             card.readable = false;
             card.route = u"r"_s;
         }, std::nullopt, &Areas::detail},
        {"agentBadge", [](SessionCard& card) { card.parent = u"p"_s; }, std::nullopt, &Areas::detail},
        {"needsGlyph", [](SessionCard& card) { card.status = u"needs"_s; }, std::nullopt, &Areas::glyph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard card = baseCard();
        c.change(card);
        const QRect changed = differing(base, paint(card, 0, QStyle::State_Enabled, c.badge));
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE((where.*c.inside).contains(changed)) << changed.x() << "," << changed.y() << " " << changed.width()
                                                         << "x" << changed.height();
    }

    // Archived: the archive box in the glyph column and the chip on the detail line.
    SessionCard archived = baseCard();
    archived.archived = true;
    const QRect changed = differing(base, paint(archived));
    EXPECT_LT(changed.left(), where.glyph.right());
    EXPECT_GT(changed.bottom(), where.detail.top());
}

TEST_F(MacThreadRowDelegateTest, hoverFocusAndDividersFollowTheViewState)
{
    const QImage rest = paint(baseCard());
    // Hover fills the row of a thread that opens, and nothing else.
    const QRect hovered = differing(rest, paint(baseCard(), 0, QStyle::State_Enabled | QStyle::State_MouseOver));
    EXPECT_GT(hovered.width(), Width - 10);
    SessionCard closed = baseCard();
    closed.readable = false;
    EXPECT_TRUE(differing(paint(closed), paint(closed, 0, QStyle::State_MouseOver)).isEmpty());
    // Without a way to open, the chevron goes and the title greys.
    EXPECT_FALSE(differing(rest, paint(closed)).isEmpty());

    // Keyboard focus rings the row.
    const QRect focused = differing(rest, paint(baseCard(), 0, QStyle::State_Enabled | QStyle::State_HasFocus));
    EXPECT_GT(focused.width(), Width - 10);
    EXPECT_GT(focused.height(), delegate.rowHeight() - 3);

    // Every row but the first has a divider above it, inset 32 and 10 points.
    const QRect divider = differing(rest, paint(baseCard(), 1));
    EXPECT_EQ(divider, QRect(32, 0, Width - 42, 1));
    const QColor line = paint(baseCard(), 1).pixelColor(100, 0);
    environment.glass = MacGlassLevel::glass(0.5);
    delegate.setEnvironment(environment, 1);
    EXPECT_NE(paint(baseCard(), 1).pixelColor(100, 0), line) << "glass dividers are fainter";
}

TEST_F(MacThreadRowDelegateTest, rowsGrowWithTheUIScale)
{
    const int standard = delegate.rowHeight();
    environment.scale = 1.35;
    delegate.setEnvironment(environment, 1);
    EXPECT_GT(delegate.rowHeight(), standard);
    environment.scale = 0.8;
    delegate.setEnvironment(environment, 1);
    EXPECT_LT(delegate.rowHeight(), standard);
}
