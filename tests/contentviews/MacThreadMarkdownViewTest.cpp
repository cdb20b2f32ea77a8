/*
 * Drives a Markdown message view inside a chat bubble and checks what its blocks show, copy, speak
 * and redraw. The fixture builds a bubble and a view, turns the event loop so layout happens, and
 * then hands tests typed access to the blocks by position. Expected colours come from that same
 * bubble, so one test body can run for the user's and an agent's side. Long messages are prepared
 * in the background and shown in portions, so those tests wait for preparation to end, then press
 * the view's buttons and gather the texts after each press.
 */
#include "ContentViewsHarness.h"

#include "content/MacMarkdownParser.h"
#include "content/MarkdownPortions.h"
#include "contentviews/MacCopyButton.h"
#include "contentviews/MacMarkdownCodeBlock.h"
#include "contentviews/MacMarkdownRowsView.h"
#include "contentviews/MacMarkdownRule.h"
#include "contentviews/MacMarkdownTableView.h"
#include "contentviews/MacSelectableText.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "contentviews/StyledTextFormat.h"
#include "contentviews/detail/MarkdownTableGrid.h"
#include "contentviews/detail/SidewaysScroller.h"
#include "design/MacButton.h"
#include "support/EqualAdvances.h"
#include "support/WaitUntil.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A point is 1/72 inch and a pixel here 1/96 inch, so one pixel is 0.75 points.
constexpr qreal PointsPerPixel = 72.0 / 96.0;

// The design size of a Qt font, in points of one pixel each.
qreal designSize(const QFont& font)
{
    // Undoes the conversion to points: a font of 9.6 points gives 9.6 / 0.75 = 12.8, the number
    // the design tables below use. Compare with a small tolerance, since the division rarely comes
    // out exact.
    return font.pointSizeF() / PointsPerPixel;
}

// Reads the first fragment of the first block, so the text must not begin with an empty block:
// there would be no fragment to take a format from.
QTextCharFormat firstFormat(const MacSelectableText& text)
{
    const QTextBlock block = text.document().begin();
    return block.begin().fragment().charFormat();
}

// The first fragment of a text view whose format says so, and where it starts in the widget.
struct Fragment {
    QTextCharFormat format;
    QPoint middle;
};

// Walks blocks and fragments in document order and stops at the first whose format satisfies the
// predicate; the result is empty when none does. The point is worked out in document coordinates
// and used as a widget position, which holds as long as the widget draws its document from its top
// left corner.
std::optional<Fragment> fragmentWhere(const MacSelectableText& text, const std::function<bool(const QTextCharFormat&)>& is)
{
    const QTextDocument& document = text.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!is(fragment.charFormat()))
                continue;
            // A fragment counts its position from the start of the document, a block's layout from
            // the start of the block. One more character is added so that the point lies inside
            // the fragment and not on the edge it shares with the text before it. A fragment at 12
            // in a block starting at 5 gives 8.
            const int position = fragment.position() - block.position() + 1;
            const QTextLine line = block.layout()->lineForTextPosition(position);
            const QPointF origin = block.layout()->position();
            // The line's coordinates are relative to the layout, so the layout's own position is
            // added. The 2 pixels step past the boundary between two characters, and half the line
            // height keeps the point clear of the neighbouring lines.
            return Fragment{fragment.charFormat(),
                            QPointF(origin.x() + line.cursorToX(position) + 2, origin.y() + line.y() + line.height() / 2)
                                .toPoint()};
        }
    }
    return std::nullopt;
}

// Stands in for the system's URL opening and keeps what it was asked to open. QDesktopServices
// calls the handler by its method name, so `open` has to stay a slot with this exact name; the
// class is declared in a .cpp, which is why the .moc is included at the end.
class UrlRecorder final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class MarkdownViewTest : public ::testing::Test {
protected:
    // Replaces the previous bubble and view, so blocks fetched before a second call must be
    // fetched again. The scale is provided before the view is made. Events are processed both
    // before and after fitting the height: the first turn lets the blocks take their sizes, the
    // second applies the fitted height. It doesn't wait for background preparation; showReady
    // does.
    MacThreadMarkdownView* show(const QString& text, bool user, double scale = 1, double base = 12.8, int width = 360)
    {
        bubble = std::make_unique<MessageBubble>(user, width);
        bubble->provideScale(scale);
        view = bubble->hold(new MacThreadMarkdownView({text, bubble->textColour(), user, base}));
        bubble->show();
        QCoreApplication::processEvents();
        bubble->fitHeight();
        QCoreApplication::processEvents();
        return view;
    }

    // A position past the end yields null from value(), and a block of another type yields null
    // from the cast; both record a failure naming the expected class. The check is an EXPECT
    // because ASSERT macros return without a value and can't be used in a function that returns
    // one.
    template <typename View>
    View* block(qsizetype position) const
    {
        auto* shown = qobject_cast<View*>(view->blockViews().value(position));
        EXPECT_NE(shown, nullptr) << "block " << position << " is not a " << View::staticMetaObject.className();
        return shown;
    }

    // The bubble's own text colour, faded. Both colour helpers read the current bubble, so call
    // them after show().
    QColor text(qreal opacity = 1) const { return withOpacity(bubble->textColour(), opacity); }
    // Resolves for the scheme the bubble has at the time of the call, so a value taken before
    // provideScheme() doesn't follow the change.
    QColor palette(const MacPaletteColour& colour, qreal opacity = 1) const
    {
        return withOpacity(colour.resolve(MacDrawingAppearance{bubble->scheme(), false}), opacity);
    }

    // Shows a message that may be parsed away from the main thread, once it is ready.
    MacThreadMarkdownView* showReady(const QString& text, bool user = false)
    {
        show(text, user);
        // The wait runs before settle() because the height can be fitted only once the blocks
        // exist.
        EXPECT_TRUE(waitUntil([&] { return !view->isPreparing(); }));
        settle();
        return view;
    }

    void settle()
    {
        QCoreApplication::processEvents();
        bubble->fitHeight();
        QCoreApplication::processEvents();
    }

    // A hidden button fails here, but the ASSERT leaves just this helper: the calling test goes
    // on. The layout is settled afterwards, so callers can read geometry and texts straight away.
    void click(MacButton* control)
    {
        ASSERT_TRUE(control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        settle();
    }

    // The plain text of every text the view shows, in order: selectable texts as they copy, and
    // table cells row by row.
    QStringList shownTexts() const
    {
        // Reading goes through selectAll(), so the text is what a user would copy, and the texts
        // are left selected afterwards. Blocks of other kinds, such as rules, add nothing.
        QStringList texts;
        for (QWidget* shown : view->blockViews()) {
            if (auto* text = qobject_cast<MacSelectableText*>(shown)) {
                text->selectAll();
                texts.append(text->selectedText());
            } else if (auto* code = qobject_cast<MacMarkdownCodeBlock*>(shown)) {
                code->codeText()->selectAll();
                texts.append(code->codeText()->selectedText());
            } else if (auto* rows = qobject_cast<MacMarkdownRowsView*>(shown)) {
                for (qsizetype row = 0; row < rows->rowCount(); ++row) {
                    rows->rowText(row)->selectAll();
                    texts.append(rows->rowText(row)->selectedText());
                }
            } else if (auto* table = qobject_cast<MacMarkdownTableView*>(shown)) {
                const MarkdownTableGrid& grid = *table->grid();
                // Starts at 1 to leave out the header, which is repeated in the stretches of a
                // long table, and takes the first column alone as the row's text.
                for (qsizetype row = 1; row < grid.rowCount(); ++row)
                    texts.append(grid.cell(row, 0).plainText());
            }
        }
        return texts;
    }

    // Rebuilt by show(); `view` is a plain pointer to the view held by this bubble and is replaced
    // together with it.
    std::unique_ptr<MessageBubble> bubble;
    MacThreadMarkdownView* view = nullptr;
};

}  // namespace

// Sources are chosen to give exactly one block, so a wrong split fails before any format is read.
// The expected text leaves out markers: "4. fourth" must give "fourth", since the number is drawn
// as a mark beside the row.
TEST_F(MarkdownViewTest, everyTextBlockKindHasItsSizeWeightAndColourInBothBubbles)
{
    enum class Role { text, quote };
    const struct {
        const char* name;
        QString source;
        QString shown;
        qreal size;
        QFont::Weight weight;
        Role role;
    } cases[] = {
        {"headingOne", u"# Title"_s, u"Title"_s, 15.0, QFont::Bold, Role::text},
        {"headingTwo", u"## Title"_s, u"Title"_s, 14.0, QFont::Bold, Role::text},
        {"headingThree", u"### Title"_s, u"Title"_s, 13.2, QFont::DemiBold, Role::text},
        {"headingFour", u"#### Title"_s, u"Title"_s, 12.8, QFont::DemiBold, Role::text},
        {"paragraph", u"Plain words\nover two lines"_s, u"Plain words\nover two lines"_s, 12.8, QFont::Normal,
         Role::text},
        {"bulletItem", u"- an item"_s, u"an item"_s, 12.8, QFont::Normal, Role::text},
        {"taskItem", u"- [x] done"_s, u"done"_s, 12.8, QFont::Normal, Role::text},
        {"numberedItem", u"4. fourth"_s, u"fourth"_s, 12.8, QFont::Normal, Role::text},
        {"quote", u"> said\n> twice"_s, u"said\ntwice"_s, 12.5, QFont::Normal, Role::quote},
    };
    for (const bool user : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user ? " in the user's bubble" : " in an agent's bubble"));
            show(c.source, user);
            ASSERT_EQ(view->blockViews().size(), 1);
            const MacSelectableText* shown = qobject_cast<MacSelectableText*>(view->blockViews()[0]);
            // Headings and paragraphs are selectable texts themselves, while lists and quotes keep
            // theirs inside a rows view. A failed cast therefore means the text is the first
            // row's.
            if (!shown)
                shown = block<MacMarkdownRowsView>(0)->rowText(0);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->document().toPlainText(), c.shown);
            const QTextCharFormat format = firstFormat(*shown);
            EXPECT_NEAR(designSize(format.font()), c.size, 0.01);
            EXPECT_EQ(format.font().weight(), c.weight);
            // A quote is the same text colour at 0.86 opacity, in either bubble; the other kinds
            // use it in full.
            EXPECT_EQ(format.foreground().color(), c.role == Role::quote ? text(0.86) : text());
        }
    }
}

// One message holds both blocks, code at position 0 and the table at 1. The line feed before the
// closing fence isn't part of the shown code, so "make check" is expected without one.
TEST_F(MarkdownViewTest, codeAndTablesHaveTheirFontsAndColoursInBothBubbles)
{
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "the user's bubble" : "an agent's bubble");
        show(u"```sh\nmake check\n```\n| Key | Value |\n|---|---|\n| a | b |"_s, user);
        const MacSelectableText& code = *block<MacMarkdownCodeBlock>(0)->codeText();
        EXPECT_EQ(code.document().toPlainText(), u"make check"_s);
        const QTextCharFormat codeFormat = firstFormat(code);
        EXPECT_NEAR(designSize(codeFormat.font()), 11.5, 0.01);
        // Checks that the glyphs have equal advances and not a family name, so the test holds with
        // whichever fixed-width font the machine offers; the family is printed on failure.
        EXPECT_TRUE(hasEqualAdvances(codeFormat.font())) << QFontInfo(codeFormat.font()).family().toStdString();
        EXPECT_EQ(codeFormat.foreground().color(),
                  user ? withOpacity(Qt::white, 0.95) : palette(MacContentPalette::ink));

        const MarkdownTableGrid& grid = *block<MacMarkdownTableView>(1)->grid();
        ASSERT_EQ(grid.rowCount(), 2);
        const MacStyledRun header = grid.cell(0, 0).runs().constFirst();
        const MacStyledRun body = grid.cell(1, 1).runs().constFirst();
        EXPECT_EQ(header.text, u"Key"_s);
        EXPECT_EQ(header.font, (MacTextFont{11.8, MacFontWeight::semibold}));
        EXPECT_EQ(body.text, u"b"_s);
        EXPECT_EQ(body.font, (MacTextFont{11.8, MacFontWeight::regular}));
        EXPECT_EQ(qColour(body.foreground), text());
    }
}

// At scale 1.1 the base of 12.8 becomes 14.08 and is rounded to 14.0. The headings follow the same
// way from their own sizes: 15.0 gives 16.5, 14.0 gives 15.4 and so 15.5, 13.2 gives 14.52 and so
// 14.5.
TEST_F(MarkdownViewTest, sizesFollowTheUIScaleInHalfPoints)
{
    show(u"# One\n## Two\n### Three\n#### Four\n> quote\n```\ncode\n```\n| a | b |\n|---|---|\n| 1 | 2 |"_s, false, 1.1);
    EXPECT_DOUBLE_EQ(view->style().bodySize, 14.0);
    const qreal headings[] = {16.5, 15.5, 14.5, 14.0};
    for (int level = 0; level < 4; ++level)
        EXPECT_NEAR(designSize(firstFormat(*block<MacSelectableText>(level)).font()), headings[level], 0.01) << level + 1;
    // Not a half point: the quote stays 0.3 below the rounded body size, 14.0 - 0.3 = 13.7, just
    // as 12.5 lies 0.3 below 12.8.
    EXPECT_NEAR(designSize(firstFormat(*block<MacMarkdownRowsView>(4)->rowText(0)).font()), 13.7, 0.01);
    EXPECT_NEAR(designSize(firstFormat(*block<MacMarkdownCodeBlock>(5)->codeText()).font()), 12.5, 0.01);
    EXPECT_DOUBLE_EQ(block<MacMarkdownTableView>(6)->grid()->cell(1, 0).runs().constFirst().font.size, 13.0);

    // A small base size: the table keeps its floor of 11 points.
    show(u"| a | b |\n|---|---|\n| 1 | 2 |"_s, false, 1, 10);
    EXPECT_DOUBLE_EQ(block<MacMarkdownTableView>(0)->grid()->cell(1, 0).runs().constFirst().font.size, 11.0);
}

// The link is recognised by its underline and the code span by its background, because the runs
// carry no other sign of their kind here.
TEST_F(MarkdownViewTest, linksAndCodeSpansTakeTheBubblesColours)
{
    const QString source = u"see [docs](/guide) and `x`"_s;
    // Reads the runs anew on each call, since both show() and a change of theme alter them. The
    // two finders below dereference their result at once, so the source must contain a link and a
    // code span.
    const auto styledRuns = [&] { return block<MacSelectableText>(0)->text().runs(); };
    const auto linkOf = [](const QList<MacStyledRun>& runs) {
        return *std::find_if(runs.begin(), runs.end(), [](const MacStyledRun& run) { return run.underline; });
    };
    const auto codeOf = [](const QList<MacStyledRun>& runs) {
        return *std::find_if(runs.begin(), runs.end(), [](const MacStyledRun& run) { return run.background.has_value(); });
    };

    show(source, true);
    EXPECT_EQ(qColour(linkOf(styledRuns()).foreground), text(0.95));
    EXPECT_EQ(qColour(*codeOf(styledRuns()).background), withOpacity(Qt::black, 0.2));

    show(source, false);
    const MacTheme accented = MacTheme::make(u"#E1FF42", true, false, false);
    bubble->provideTheme(accented);
    EXPECT_EQ(qColour(linkOf(styledRuns()).foreground), accented.swatches.accentInk.resolve(ColourScheme::light));
    EXPECT_EQ(qColour(*codeOf(styledRuns()).background), palette(MacContentPalette::ink, 0.085));
    // The same accent with the second argument turned off: the link is then drawn in the palette's
    // ink and no longer in the accent's.
    bubble->provideTheme(MacTheme::make(u"#E1FF42", false, false, false));
    EXPECT_EQ(qColour(linkOf(styledRuns()).foreground), palette(MacContentPalette::ink));
}

// The numbers 3, 7 and 8 must appear as written, although Markdown renderers commonly count on
// from the first as 3, 4, 5. The source gives three blocks: numbered rows, then plain and task
// items together in one rows view, then the quote.
TEST_F(MarkdownViewTest, listAndQuoteMarksShowTheSourceAndTheBubble)
{
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "the user's bubble" : "an agent's bubble");
        show(u"3. three\n7. seven\n8. eight\n\n- plain\n- [x] done\n- [ ] open\n\n> quoted"_s, user);
        const MacMarkdownRowsView& numbers = *block<MacMarkdownRowsView>(0);
        QStringList shown;
        for (qsizetype row = 0; row < numbers.rowCount(); ++row)
            shown.append(std::get<MacMarkdownRowsView::TextMark>(numbers.mark(row)).text);
        EXPECT_EQ(shown, (QStringList{u"3."_s, u"7."_s, u"8."_s}));
        EXPECT_EQ(std::get<MacMarkdownRowsView::TextMark>(numbers.mark(0)).colour, text(0.75));

        const MacMarkdownRowsView& bullets = *block<MacMarkdownRowsView>(1);
        EXPECT_EQ(std::get<MacMarkdownRowsView::TextMark>(bullets.mark(0)).text, u"\u2022"_s);
        const auto done = std::get<MacMarkdownRowsView::SymbolMark>(bullets.mark(1));
        EXPECT_EQ(done.name, u"checkmark.square.fill"_s);
        // The tick is green-like only where the palette is used: the user's bubble takes its own
        // text colour instead, while the open box is faded text in both.
        EXPECT_EQ(done.colour, user ? text() : palette(MacContentPalette::positive));
        const auto open = std::get<MacMarkdownRowsView::SymbolMark>(bullets.mark(2));
        EXPECT_EQ(open.name, u"square"_s);
        EXPECT_EQ(open.colour, text(0.65));
        // The texts stand after their marks, each mark on its text's first baseline.
        for (qsizetype row = 0; row < bullets.rowCount(); ++row)
            EXPECT_LT(bullets.markRect(row).right(), bullets.rowText(row)->geometry().left());

        const auto bar = std::get<MacMarkdownRowsView::BarMark>(block<MacMarkdownRowsView>(2)->mark(0));
        const MacTheme& theme = view->style().environment.theme;
        EXPECT_EQ(bar.colour, user ? text(0.45) : withOpacity(theme.swatches.accent.resolve(ColourScheme::light), 0.75));
    }
}

// A missing language and an empty one both fall back to "code". The table calls the label function
// directly; the last lines check that a block parsed from a fence uses it.
TEST_F(MarkdownViewTest, codeBlocksAreLabelledByTheirLanguageInLowerCase)
{
    const struct {
        const char* name;
        std::optional<QString> language;
        QString label;
    } cases[] = {
        {"none", std::nullopt, u"code"_s},
        {"empty", u""_s, u"code"_s},
        {"upperCase", u"JSON"_s, u"json"_s},
        {"asWritten", u"py"_s, u"py"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacMarkdownCodeBlock::languageLabel(c.language), c.label);
    }
    show(u"```JSON\n{}\n```"_s, false);
    EXPECT_EQ(block<MacMarkdownCodeBlock>(0)->shownLanguage(), u"json"_s);
}

TEST_F(MarkdownViewTest, copyPutsExactlyTheCodeOnTheClipboardAndConfirmsForAWhile)
{
    // The tab, the quotes and the inner line feed must survive copying. The final line feed merely
    // ends the last line before the closing fence, so the clipboard is expected to hold the code
    // without it, hence chopped(1) below.
    const QString code = u"let a = 1;\n\tlet b = \"two\";\n"_s;
    show(u"```rust\n"_s + code + u"```"_s, false);
    MacMarkdownCodeBlock& block = *this->block<MacMarkdownCodeBlock>(0);
    MacCopyButton& copy = *block.copyButton();
    EXPECT_EQ(copy.accessibleName(), u"Copy code"_s);
    EXPECT_EQ(copy.text(), u"Copy"_s);

    // Started before the press, so the measured time can't be shorter than the confirmation really
    // lasted. The lower bound of 1550 ms leaves 50 ms for a timer that fires a little early.
    QElapsedTimer sincePress;
    sincePress.start();
    copy.click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code.chopped(1));
    EXPECT_TRUE(block.isCopied());
    EXPECT_EQ(copy.text(), u"Copied"_s);
    EXPECT_EQ(copy.symbolName(), u"checkmark"_s);
    EXPECT_EQ(copy.accessibleName(), u"Copied code"_s);
    ASSERT_TRUE(waitUntil([&] { return !block.isCopied(); }));
    EXPECT_GE(sincePress.elapsed(), 1550);  // shown for 1.6 s
    EXPECT_EQ(copy.text(), u"Copy"_s);
    EXPECT_EQ(copy.symbolName(), u"doc.on.doc"_s);
    EXPECT_EQ(copy.accessibleName(), u"Copy code"_s);
}

TEST_F(MarkdownViewTest, aSecondCopyWithinTheConfirmationIsResetByTheFirst)
{
    show(u"```\nx\n```"_s, true);
    MacMarkdownCodeBlock& block = *this->block<MacMarkdownCodeBlock>(0);
    block.copyButton()->click();
    // The condition never holds, so this keeps the event loop running for half the confirmation
    // and the first press's reset stays pending. With 1.6 s that is 0.8 s, which leaves about 0.8
    // s until the reset, well under the full time checked at the end.
    spinUntil([] { return false; }, MacMarkdownCodeBlock::CopiedFor / 2);
    ASSERT_TRUE(block.isCopied()) << "the second press comes within the confirmation";
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    block.copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !block.isCopied(); }));
    // The first press's reset, half the time after the second: the second's own reset could come
    // no sooner than the whole time after it.
    EXPECT_LT(sinceSecond.elapsed(), MacMarkdownCodeBlock::CopiedFor.count());
}

// Handlers are registered for the schemes in the message and a few more, so an attempt to open a
// link is recorded and no outside program starts.
TEST_F(MarkdownViewTest, activatingALinkOpensNothing)
{
    UrlRecorder recorder;
    const QStringList schemes{u"https"_s, u"http"_s, u"file"_s, u"mailto"_s, u"corvane"_s};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    show(u"Read [the guide](https://example.com/guide), [mail](mailto:a@b.c) or [app](corvane://pair)."_s, false);
    MacSelectableText& paragraph = *block<MacSelectableText>(0);
    // The underline is what identifies the link, as its format isn't an anchor; the check below
    // relies on the same fact.
    const std::optional<Fragment> link = fragmentWhere(paragraph, [](const QTextCharFormat& f) { return f.fontUnderline(); });
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->format.isAnchor());

    // Tries the gestures that commonly open links: click, double click, Control-click, middle
    // click, and then Return and Space with the focus on the text.
    QTest::mouseClick(&paragraph, Qt::LeftButton, {}, link->middle);
    QTest::mouseDClick(&paragraph, Qt::LeftButton, {}, link->middle);
    QTest::mouseClick(&paragraph, Qt::LeftButton, Qt::ControlModifier, link->middle);
    QTest::mouseClick(&paragraph, Qt::MiddleButton, {}, link->middle);
    paragraph.setFocus();
    QTest::keyClick(&paragraph, Qt::Key_Return);
    QTest::keyClick(&paragraph, Qt::Key_Space);
    QCoreApplication::processEvents();
    // The message after << is evaluated only on failure, when the list has an entry, so
    // constFirst() isn't reached on an empty list.
    EXPECT_TRUE(recorder.opened.isEmpty()) << recorder.opened.constFirst().toString().toStdString();
    // URL handlers are process-wide, so they are taken away again and later tests find the
    // defaults.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

// Qt's own selected text separates blocks with U+2029 and soft breaks with U+2028. Both the view's
// selection and Control+C must give plain line feeds, and no asterisks from the bold word.
TEST_F(MarkdownViewTest, textCanBeSelectedAndCopiedWithLineFeeds)
{
    show(u"first line\nsecond **line**"_s, false);
    MacSelectableText& paragraph = *block<MacSelectableText>(0);
    paragraph.selectAll();
    EXPECT_EQ(paragraph.selectedText(), u"first line\nsecond line"_s);
    paragraph.setFocus();
    QTest::keyClick(&paragraph, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"first line\nsecond line"_s);

    // A drag over the first word selects it.
    const QPoint start(1, 6);
    QTest::mousePress(&paragraph, Qt::LeftButton, {}, start);
    // The move is built by hand with the left button held, which makes it a drag. Its x is the
    // advance of "first" in the paragraph's font, so the cursor lands right after the fifth
    // letter; this counts on the text starting at the widget's left edge.
    QMouseEvent drag(QEvent::MouseMove, QPointF(QFontMetrics(firstFormat(paragraph).font()).horizontalAdvance(u"first"_s), 6),
                     paragraph.mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&paragraph, &drag);
    QTest::mouseRelease(&paragraph, Qt::LeftButton, {}, drag.position().toPoint());
    EXPECT_EQ(paragraph.selectedText(), u"first"_s);
}

// Counts redraws: setting equal inputs, scale or theme must add none, and a real change must add
// exactly one. The counts are compared to the same starting number, so the order of the steps
// matters: each expected value includes the redraws before it.
TEST_F(MarkdownViewTest, isDrawnAgainOnlyWhenItsInputsOrItsEnvironmentChange)
{
    show(u"# Title\n\nSome text"_s, false);
    // Holds pointers, so the comparison at the end checks that the very same widgets are still in
    // use, not merely equal ones.
    const QList<QWidget*> blocks = view->blockViews();
    const int drawn = view->redrawCount();

    view->setInputs(view->inputs());
    bubble->provideScale(1.0);
    bubble->provideTheme(view->style().environment.theme);
    EXPECT_EQ(view->redrawCount(), drawn);

    MacThreadMarkdownInputs recoloured = view->inputs();
    recoloured.textColor = Qt::darkRed;
    view->setInputs(recoloured);
    EXPECT_EQ(view->redrawCount(), drawn + 1);
    EXPECT_EQ(firstFormat(*block<MacSelectableText>(1)).foreground().color(), QColor(Qt::darkRed));

    bubble->provideTheme(MacTheme::make(u"#3366FF", true, false, false));
    EXPECT_EQ(view->redrawCount(), drawn + 2);
    bubble->provideScale(1.25);
    EXPECT_EQ(view->redrawCount(), drawn + 3);
    bubble->provideScheme(ColourScheme::dark);
    EXPECT_EQ(view->redrawCount(), drawn + 4);

    // Blocks keep their views by position: a changed text updates them in place.
    MacThreadMarkdownInputs edited = view->inputs();
    edited.text = u"# Title\n\nOther text"_s;
    view->setInputs(edited);
    EXPECT_EQ(view->blockViews(), blocks);
    EXPECT_EQ(block<MacSelectableText>(1)->document().toPlainText(), u"Other text"_s);
}

// Setting a document's text again would clear its selection, so a block whose content didn't
// change has to be left alone while new blocks are added after it.
TEST_F(MarkdownViewTest, anUnchangedBlockKeepsItsSelectionWhenTheMessageGrows)
{
    show(u"Stable words"_s, false);
    block<MacSelectableText>(0)->selectAll();
    MacThreadMarkdownInputs grown = view->inputs();
    grown.text = u"Stable words\n\n- and a new list"_s;
    view->setInputs(grown);
    ASSERT_EQ(view->blockViews().size(), 2);
    EXPECT_EQ(block<MacSelectableText>(0)->selectedText(), u"Stable words"_s);
}

// Covers a null string and one of nothing but blanks and line breaks; neither may leave a block or
// a name for screen readers.
TEST_F(MarkdownViewTest, anEmptyMessageDrawsNothing)
{
    for (const QString& text : {QString(), u"\n \n\t\n"_s}) {
        show(text, false);
        EXPECT_TRUE(view->blockViews().isEmpty());
        EXPECT_TRUE(view->accessibleName().isEmpty());
    }
}

TEST_F(MarkdownViewTest, screenReadersReadTheMessageAsOneElementAndReachItsCopyButtons)
{
    show(EveryBlockKind, false);
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->role(), QAccessible::Grouping);
    // The parts are matched literally, so the doubled spaces around "make check" and the spaces
    // around "v2" have to stay as they are.
    const QString spoken = message->text(QAccessible::Name);
    for (const QString& part : {u"Release notes"_s, u"The build is green again, with  make check  passing"_s,
                                u"Tests pass"_s, u"7. Seventh step"_s, u"Quoted advice"_s, u"\"flags\""_s,
                                u"parser, done,  v2 "_s})
        EXPECT_TRUE(spoken.contains(part)) << part.toStdString() << " is not in: " << spoken.toStdString();

    const auto* paragraph = block<MacSelectableText>(4);
    // The view already speaks the whole message, so the paragraph inside it is hidden from screen
    // readers to keep it from being read twice. The const_cast is there because Qt's query takes a
    // non-const object.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(const_cast<MacSelectableText*>(paragraph))->state().invisible);
    auto* copy = block<MacMarkdownCodeBlock>(9)->copyButton();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(copy);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), u"Copy code"_s);
}

// Row 0 is the header, so four body rows give a count of five.
TEST_F(MarkdownViewTest, tablesMeasureColumnsByTheWidestCellTintEveryOtherRowAndScrollWhenWide)
{
    show(u"| a | b |\n|---|---|\n| short | a much longer cell |\n| 2 | x |\n| 3 | y |\n| 4 | z |"_s, false);
    const MacMarkdownTableView& table = *block<MacMarkdownTableView>(0);
    const MarkdownTableGrid& grid = *table.grid();
    ASSERT_EQ(grid.rowCount(), 5);
    // Measured with a body cell's font, because the widest text of the column is in the body; the
    // header "b" is semibold but far shorter. The width is rounded up to a whole pixel before the
    // padding on both sides is added.
    const QFontMetricsF metrics(qFont(grid.cell(1, 1).runs().constFirst().font));
    EXPECT_NEAR(grid.cellRect(0, 1).width(),
                std::ceil(metrics.horizontalAdvance(u"a much longer cell"_s)) + 2 * MarkdownTableGrid::CellPaddingX, 0.01);
    EXPECT_DOUBLE_EQ(grid.cellRect(4, 1).width(), grid.cellRect(0, 1).width());
    // A divider before every body row.
    for (qsizetype row = 1; row < grid.rowCount(); ++row)
        EXPECT_DOUBLE_EQ(grid.cellRect(row, 0).top(), grid.cellRect(row - 1, 0).bottom() + MarkdownTableGrid::DividerHeight);
    const QList<QColor> backgrounds{grid.rowBackground(1), grid.rowBackground(2), grid.rowBackground(3),
                                    grid.rowBackground(4)};
    const QColor tint = palette(MacContentPalette::ink, 0.025);
    // Counting body rows from 1, rows 2 and 4 are tinted. The first body row stays clear, so it
    // stands apart from the header's stronger tint.
    EXPECT_EQ(backgrounds, (QList<QColor>{Qt::transparent, tint, Qt::transparent, tint}));
    EXPECT_EQ(grid.rowBackground(0), palette(MacContentPalette::ink, 0.06));
    EXPECT_FALSE(table.scroller()->horizontalScrollBar()->isVisible());

    // Twelve columns in a bubble 360 wide can't fit, so the table must keep its natural width and
    // scroll. The same line serves as header and as body row.
    QString wide = u"|"_s;
    QString rule = u"|"_s;
    for (int column = 0; column < 12; ++column) {
        wide += u" column %1 |"_s.arg(column);
        rule += u"---|"_s;
    }
    show(wide + u'\n' + rule + u'\n' + wide, false);
    const MacMarkdownTableView& wideTable = *block<MacMarkdownTableView>(0);
    EXPECT_GT(wideTable.grid()->width(), wideTable.width());
    EXPECT_TRUE(wideTable.scroller()->horizontalScrollBar()->isVisible());
}

TEST_F(MarkdownViewTest, aLongMessageIsShownAPortionAtATimeAndTheRestOnRequest)
{
    const int count = 2'501;
    showReady(numbered(u"Paragraph %1 of words.\n\n"_s, count));
    // More portions than fit on show at once are needed, with one to spare; otherwise the press
    // that drops the earliest portion would have nothing left to reveal or would already reach the
    // end.
    ASSERT_GT(view->portionCount(), MacThreadMarkdownView::ShownPortions + 1);
    MacButton* more = view->showMoreButton();
    MacButton* earlier = view->showEarlierButton();
    EXPECT_EQ(more->text(), u"Show more"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name), u"Show more"_s);
    EXPECT_FALSE(earlier->isVisible());
    QStringList shown = shownTexts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.size(), count);
    EXPECT_EQ(shown.constFirst(), u"Paragraph 0 of words."_s);
    EXPECT_TRUE(view->accessibleName().startsWith(u"Paragraph 0 of words.\nParagraph 1 of words."_s));
    EXPECT_FALSE(view->accessibleName().contains(u"Paragraph %1 "_s.arg(count - 1)));
    // "Show more" sits below the last block shown.
    EXPECT_GT(more->geometry().top(), view->blockViews().constLast()->geometry().bottom());

    // Each press adds the next portion after those shown, up to a few; then the earliest go.
    QStringList seen = shown;
    for (qsizetype press = 1; press <= MacThreadMarkdownView::ShownPortions; ++press) {
        click(more);
        const QStringList now = shownTexts();
        EXPECT_EQ(view->lastShownPortion(), press);
        if (press < MacThreadMarkdownView::ShownPortions) {
            EXPECT_EQ(now.mid(0, seen.size()), seen);
            EXPECT_FALSE(earlier->isVisible());
        } else {
            EXPECT_EQ(view->firstShownPortion(), 1);
            EXPECT_TRUE(earlier->isVisible());
            // The first portion held paragraphs 0 to shown.size() - 1, so once it goes, the text
            // on top carries the number shown.size().
            EXPECT_EQ(now.constFirst(), u"Paragraph %1 of words."_s.arg(shown.size()));
            EXPECT_LT(earlier->geometry().bottom(), view->blockViews().constFirst()->geometry().top());
        }
        seen = now;
    }
    click(earlier);
    EXPECT_EQ(view->firstShownPortion(), 0);
    EXPECT_EQ(shownTexts().mid(0, shown.size()), shown);

    // To the end: each press shows what follows the last text shown, and in the end every
    // paragraph has been shown once, in order, and nothing more is offered.
    QStringList collected = shownTexts();
    while (more->isVisible()) {
        click(more);
        const QStringList now = shownTexts();
        // Paragraphs are unique, so the last one collected marks where the new window overlaps. If
        // the collection ends at paragraph 99 and the window now shows 50 to 149, the texts from
        // 100 on are appended. A missing overlap means a portion was skipped.
        const qsizetype previousLast = now.lastIndexOf(collected.constLast());
        ASSERT_GE(previousLast, 0);
        collected += now.mid(previousLast + 1);
    }
    EXPECT_EQ(view->lastShownPortion(), view->portionCount() - 1);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected.append(u"Paragraph %1 of words."_s.arg(i));
    EXPECT_EQ(collected, expected);
}

// A block too long for one portion is split, though its source has no break to split at. Joining
// the shown texts with an empty string must restore the line, which fails if a split loses,
// repeats or inserts a character.
TEST_F(MarkdownViewTest, theWholeOfAHugeBlockStaysSelectableAndCopyable)
{
    const QString line = numbered(u"{\"key%1\": [1, 2, \"v\"]}, "_s, 8'000);  // 220,000 characters
    for (const bool code : {true, false}) {
        SCOPED_TRACE(code ? "one line of code" : "one line of a paragraph");
        showReady(code ? u"```json\n"_s + line + u"\n```"_s : line);
        if (code) {
            // Copy takes the whole block from any part of it.
            block<MacMarkdownCodeBlock>(0)->copyButton()->click();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
        }
        // A long line continues on further lines as it is shown, and copies without a break;
        // part after part, the whole line can be selected.
        const MacSelectableText& first = code ? *block<MacMarkdownCodeBlock>(0)->codeText() : *block<MacSelectableText>(0);
        EXPECT_GT(first.document().blockCount(), 1);
        QString selected = shownTexts().join(QString());
        while (view->showMoreButton()->isVisible()) {
            const QString before = shownTexts().join(QString());
            click(view->showMoreButton());
            const QString now = shownTexts().join(QString());
            // What was shown before stays, or its earliest part went and the rest stayed.
            const qsizetype kept = now.indexOf(before.right(std::min<qsizetype>(before.size(), 64)));
            ASSERT_GE(kept, 0);
            selected += now.mid(kept + std::min<qsizetype>(before.size(), 64));
        }
        EXPECT_EQ(selected.size(), line.size());
        // Compared inside EXPECT_TRUE so that a failure doesn't print both long strings; the size
        // check before it gives the useful number.
        EXPECT_TRUE(selected == line);
    }
}

TEST_F(MarkdownViewTest, aLongTableIsShownInStretchesThatEachKeepItsHeader)
{
    QString text = u"| Row | Value |\n|---|---|\n"_s;
    const int rows = 3'000;
    for (int row = 0; row < rows; ++row)
        text += u"| r%1 | **v** |\n"_s.arg(row);
    showReady(text);
    ASSERT_GT(view->portionCount(), 1);
    QStringList seen;
    // Reads before it presses, so the last stretch is collected before the loop ends. Stretches
    // shown earlier stay visible for a while, hence the check for rows already seen; it works
    // because the row names are unique.
    for (;;) {
        for (QWidget* shown : view->blockViews()) {
            const MarkdownTableGrid& grid = *qobject_cast<MacMarkdownTableView*>(shown)->grid();
            EXPECT_EQ(grid.cell(0, 0).plainText(), u"Row"_s);
            for (qsizetype row = 1; row < grid.rowCount(); ++row)
                if (!seen.contains(grid.cell(row, 0).plainText()))
                    seen.append(grid.cell(row, 0).plainText());
        }
        if (!view->showMoreButton()->isVisible())
            break;
        click(view->showMoreButton());
    }
    ASSERT_EQ(seen.size(), rows);
    EXPECT_EQ(seen.constLast(), u"r%1"_s.arg(rows - 1));
}

TEST_F(MarkdownViewTest, aMessageChangedWhileItIsPreparedShowsOnlyTheLatestText)
{
    bubble = std::make_unique<MessageBubble>(false);
    // The older text takes longer to prepare: its result comes last, and must not be shown.
    view = bubble->hold(new MacThreadMarkdownView({numbered(u"Old paragraph %1.\n\n"_s, 30'000), text(), false, 12.8}));
    EXPECT_TRUE(view->isPreparing());
    EXPECT_TRUE(view->blockViews().isEmpty());
    MacThreadMarkdownInputs changed = view->inputs();
    changed.text = numbered(u"New paragraph %1.\n\n"_s, 3'000);
    view->setInputs(changed);
    bubble->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isPreparing(); }));
    // Lets work still on the global thread pool finish, then turns the event loop a few times so
    // that a late result for the old text would be delivered before the check. Without this the
    // test could pass merely because the old result hadn't arrived.
    QThreadPool::globalInstance()->waitForDone();
    for (int turn = 0; turn < 5; ++turn)
        settle();
    EXPECT_EQ(shownTexts().constFirst(), u"New paragraph 0."_s);
    EXPECT_TRUE(view->showMoreButton()->isVisible());
    // A short text replaces a long one at once.
    changed.text = u"Short"_s;
    view->setInputs(changed);
    // Checked with no event loop turn in between: a short text must be parsed and shown within
    // setInputs() itself.
    EXPECT_FALSE(view->isPreparing());
    EXPECT_EQ(shownTexts(), QStringList{u"Short"_s});
    EXPECT_FALSE(view->showMoreButton()->isVisible());
}

// One press puts portions 0 and 1 on show. The change of scheme redraws the blocks, and must not
// fall back to the first portion or leave the button in its former colour.
TEST_F(MarkdownViewTest, theShownPortionsStayWhenTheAppearanceChanges)
{
    showReady(numbered(u"- item %1\n"_s, 3'000));
    click(view->showMoreButton());
    const QStringList shown = shownTexts();
    bubble->provideScheme(ColourScheme::dark);
    settle();
    EXPECT_EQ(view->lastShownPortion(), 1);
    EXPECT_EQ(shownTexts(), shown);
    EXPECT_EQ(view->showMoreButton()->face().label, view->style().linkColor);
}

// Uses a scroll area in place of the bubble, since the matter is the scroll position: when the
// earliest portion goes, the content above shrinks, and the list has to scroll by as much or the
// reader loses the place.
TEST(MarkdownViewInAList, thePortionRevealedInPlaceOfEarlierOnesStandsWhereShowMoreWas)
{
    QScrollArea list;
    list.setWidgetResizable(true);
    list.resize(384, 480);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    list.setWidget(content);
    auto* view = new MacThreadMarkdownView({numbered(u"Paragraph %1 of words.\n\n"_s, 2'501), Qt::black, false, 12.8});
    rows->addWidget(view);
    rows->addStretch(1);
    list.show();
    ASSERT_TRUE(waitUntil([&] { return !view->isPreparing() && view->showMoreButton()->isVisible(); }));
    // Stops one press short of dropping anything, so the window is full and the next press both
    // adds a portion and removes portion 0.
    for (qsizetype press = 1; press < MacThreadMarkdownView::ShownPortions; ++press)
        view->showMoreButton()->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    list.ensureWidgetVisible(view->showMoreButton());
    // Measured in the viewport, not in the content, because that is where the reader sees it. The
    // asserts after it make sure the button really is on screen before the press.
    const int moreAt = view->showMoreButton()->mapTo(list.viewport(), QPoint()).y();
    ASSERT_GE(moreAt, 0);
    ASSERT_LT(moreAt, list.viewport()->height());
    view->showMoreButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->firstShownPortion(), 1);
    // The revealed portion begins where "Show more" was, though the portion above it went.
    const MarkdownPortions portions(MacMarkdownParser::blocks(view->inputs().text));
    const QList<QWidget*>& shown = view->blockViews();
    const QWidget* firstNew = shown[shown.size() - portions.portion(view->lastShownPortion()).size()];
    // One pixel of tolerance allows for rounding in the layout.
    EXPECT_NEAR(firstNew->mapTo(list.viewport(), QPoint()).y(), moreAt, 1);
}

#include "MacThreadMarkdownViewTest.moc"
