#include "speaker/detail/CaptionLine.h"

#include "design/MacGlassTextShadow.h"
#include "support/WaitUntil.h"

#include <QTextLayout>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QChar Break = QChar::fromUcs2(0x200B);

// Between every two of `characters`, a zero width space.
QString brokenEverywhere(const QStringList& characters)
{
    return characters.join(Break);
}

TEST(CaptionLine, onlyARunLongerThanTheLongestGetsABreakBetweenEveryTwoCharacters)
{
    const QString accented = u"a\u0301\u0316"_s;
    struct Case {
        const char* name;
        QString text;
        qsizetype longestRun;
        QString breakable;
    };
    const Case cases[] = {
        {"wordsAsTheyAre", u"and then the next step"_s, 5, u"and then the next step"_s},
        {"aRunOfTheLongestLength", u"wwwww"_s, 5, u"wwwww"_s},
        {"aLongerRun", u"wwwwww"_s, 5, brokenEverywhere(QStringList(6, u"w"_s))},
        {"marksStayWithTheirLetter", accented.repeated(6), 5, brokenEverywhere(QStringList(6, accented))},
        {"onlyTheLongRunAmongWords", u"say wwwwwwww now"_s, 5,
         u"say "_s + brokenEverywhere(QStringList(8, u"w"_s)) + Break + u" now"_s},
        {"nothing", QString(), 5, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionLine::breakableText(c.text, c.longestRun), c.breakable);
    }
}

// The height of a text's rows as Qt wraps the text by itself (words, and a word too long for a
// row anywhere), with the line's leading and padding.
int plainHeight(const QString& text, const CaptionLine::Style& style, int width)
{
    QTextLayout layout(text, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width - style.padding.left() - style.padding.right());
        y += (y > 0 ? style.leading : 0) + row.height();
    }
    layout.endLayout();
    return int(std::ceil(y + style.padding.top() + style.padding.bottom()));
}

// A line wraps as Qt wraps the text by itself, long runs and words alike, and reads as the text.
TEST(CaptionLine, wrapsLikeTheTextItselfAndReadsIt)
{
    CaptionLine line;
    const CaptionLine::Style style{QFont(u"Sans"_s, 13), 3, QMarginsF(6, 5, 6, 5)};
    line.setStyle(style);
    constexpr int Width = 300;
    const QString run = u"w"_s.repeated(4000);
    const QString words = u"the integration suite finished after the flaky network test was retried"_s;
    for (const QString& text : QStringList{run, words, u"00000042"_s + run}) {
        SCOPED_TRACE(text.left(20).toStdString());
        line.setText(text);
        EXPECT_EQ(line.heightForWidth(Width), plainHeight(text, style, Width));
        EXPECT_EQ(line.text(), text);
    }
}

// The shadow is made of the text's shape, not its colour: an ink change keeps it; and it covers
// the part of the line that was drawn, not the whole of a long line.
TEST(CaptionLine, theShadowFollowsTheShapeAndTheDrawnPartOnly)
{
    QWidget window;
    window.resize(320, 120);
    auto* line = new CaptionLine(&window);
    line->setStyle({QFont(u"Sans"_s, 13), 3, QMarginsF(6, 5, 6, 5)});
    line->setText(u"w"_s.repeated(4000));
    line->setInk(Qt::black, false);
    line->setShadow(0.3, Qt::white);
    line->setGeometry(0, 0, 320, line->heightForWidth(320));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.repaint();
    const QRect drawn = line->shadowArea();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_LE(drawn.height(), 120 + 4 * int(MacGlassTextShadow::reach()));
    const qint64 shadow = line->shadowImage().cacheKey();

    line->setInk(QColor(0, 0, 0, 120), false);
    window.repaint();
    EXPECT_EQ(line->shadowImage().cacheKey(), shadow) << "an ink change keeps the shadow";

    line->releaseDrawing();
    EXPECT_FALSE(line->holdsLayout());
    EXPECT_TRUE(line->shadowArea().isEmpty());
    EXPECT_EQ(line->height(), line->heightForWidth(320)) << "the height stays known";
    EXPECT_FALSE(line->holdsLayout()) << "without laying the text out again";
}

}  // namespace
