#include "design/KeyedRows.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A column of labels, one per item "key:text", kept by key.
struct LabelColumn {
    QWidget box;
    QVBoxLayout* column = new QVBoxLayout(&box);
    KeyedRows<QString, QLabel*> rows;
    int made = 0;

    LabelColumn() { rows.setColumn(column); }

    void show(const QStringList& items)
    {
        rows.sync(
            items, [](const QString& item) { return item.section(u':', 0, 0); },
            [this](const QString& item) {
                ++made;
                return new QLabel(item.section(u':', 1));
            },
            [](QLabel* label, const QString& item) { label->setText(item.section(u':', 1)); });
    }
    // The texts in the column, top to bottom, as it holds them.
    QStringList shown() const
    {
        QStringList texts;
        for (int i = 0; i < column->count(); ++i)
            texts.append(static_cast<QLabel*>(column->itemAt(i)->widget())->text());
        return texts;
    }
};

}  // namespace

TEST(KeyedRows, aRowIsKeptByItsKeyAndFollowsTheOrderOfTheItems)
{
    LabelColumn list;
    list.show({u"a:1"_s, u"b:2"_s, u"c:3"_s});
    const QPointer<QLabel> b = list.rows[1];
    const QPointer<QLabel> c = list.rows[2];
    list.show({u"c:3"_s, u"d:4"_s, u"b:two"_s});
    EXPECT_EQ(list.shown(), (QStringList{u"3"_s, u"4"_s, u"two"_s}));
    EXPECT_EQ(list.rows[0], c);
    EXPECT_EQ(list.rows[2], b) << "given its item again";
    EXPECT_EQ(list.made, 4);
    EXPECT_EQ(list.box.findChildren<QLabel*>().size(), 3) << "the row whose item went is gone";
    EXPECT_EQ(list.rows.value(u"d"_s)->text(), u"4"_s);
    EXPECT_EQ(list.rows.value(u"a"_s), nullptr);
}

// Items sharing a key each keep a row of their own, by position among that key's items; refreshes
// with the same items build nothing more.
TEST(KeyedRows, aRepeatedKeyKeepsItsOwnRows)
{
    LabelColumn list;
    list.show({u"a:first"_s, u"b:x"_s, u"a:second"_s});
    const QPointer<QLabel> first = list.rows[0];
    const QPointer<QLabel> second = list.rows[2];
    for (int refresh = 0; refresh < 5; ++refresh)
        list.show({u"a:first"_s, u"b:x"_s, u"a:second"_s});
    EXPECT_EQ(list.made, 3);
    EXPECT_EQ(list.shown(), (QStringList{u"first"_s, u"x"_s, u"second"_s}));
    EXPECT_EQ(list.box.findChildren<QLabel*>().size(), 3);

    list.show({u"b:x"_s, u"a:one"_s});
    EXPECT_EQ(list.shown(), (QStringList{u"x"_s, u"one"_s}));
    EXPECT_EQ(list.rows[1], first) << "the first of the key keeps the first row";
    EXPECT_FALSE(second) << "the row of the second went";
    list.show({});
    EXPECT_TRUE(list.rows.isEmpty());
    EXPECT_EQ(list.column->count(), 0);
}
