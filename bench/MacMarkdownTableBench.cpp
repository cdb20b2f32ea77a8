// A message may hold a table of any size; a message view shows it a portion of rows at a time. These
// figures show what a 200-row, 50-column table costs in a message view 360 points wide: making the
// view (parse, style and measure every cell of the first portion), drawing the whole table's grid
// once (as a screen grab or a scroll across all of it would), drawing what one screen of it shows
// (as each scroll step does), and the heap the view keeps (view_heap_mb) beside the markdown
// text's size.

#include "content/MacMarkdownParser.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "contentviews/detail/MarkdownTableGrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 200;
constexpr int Columns = 50;
constexpr int MessageWidth = 360;
constexpr QSize Screen{336, 480};

QApplication& application()
{
    static int argc = 1;
    static char name[] = "MacMarkdownTableBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Cells of varied width with some inline styling, as agents write result tables.
const QString& tableText()
{
    static const QString text = [] {
        QString made = u"|"_s;
        for (int column = 0; column < Columns; ++column)
            made += u" Column %1 |"_s.arg(column);
        made += u"\n|"_s;
        for (int column = 0; column < Columns; ++column)
            made += u"---|"_s;
        for (int row = 0; row < Rows; ++row) {
            made += u"\n|"_s;
            for (int column = 0; column < Columns; ++column) {
                switch ((row + column) % 4) {
                case 0:
                    made += u" %1 |"_s.arg(row * Columns + column);
                    break;
                case 1:
                    made += u" **r%1** c%2 |"_s.arg(row).arg(column);
                    break;
                case 2:
                    made += u" `value_%1` |"_s.arg(row ^ column);
                    break;
                default:
                    made += u" a longer cell of words %1 |"_s.arg(row);
                }
            }
        }
        return made;
    }();
    return text;
}

std::unique_ptr<MacThreadMarkdownView> makeView(const QString& text)
{
    auto view = std::make_unique<MacThreadMarkdownView>(MacThreadMarkdownInputs{text, Qt::black, false, 12.8});
    view->resize(MessageWidth, view->heightForWidth(MessageWidth));
    return view;
}

// The whole table's grid in the view's style, outside a scroll area, so that drawing it is not
// clipped to the few hundred points the message shows.
std::unique_ptr<MarkdownTableGrid> standaloneGrid(const MacThreadMarkdownView& view)
{
    const auto table = std::get<MacMarkdownBlock::Table>(MacMarkdownParser::blocks(tableText()).constFirst().value);
    const MacMarkdownStyle& style = view.style();
    QList<MacStyledText> cells;
    for (const QString& header : table.headers)
        cells.append(style.styled(header, style.tableSize(), MacFontWeight::semibold));
    for (const QStringList& row : table.rows) {
        for (const QString& cell : row)
            cells.append(style.styled(cell, style.tableSize(), MacFontWeight::regular));
    }
    auto grid = std::make_unique<MarkdownTableGrid>();
    grid->setTable(std::move(cells), table.headers.size(), {Qt::lightGray, Qt::gray, Qt::lightGray}, 6);
    grid->resize(grid->sizeHint());
    return grid;
}

qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

void makeTableView(benchmark::State& state)
{
    application();
    qint64 heap = 0;
    for (auto _ : state) {
        // A text not seen before, so neither the block cache nor the inline cache answers.
        state.PauseTiming();
        static int round = 0;
        const QString text = tableText() + u"\n\nround %1"_s.arg(++round);
        malloc_trim(0);
        const qint64 before = heapInUse();
        state.ResumeTiming();
        auto view = makeView(text);
        state.PauseTiming();
        heap = heapInUse() - before;
        view.reset();
        state.ResumeTiming();
    }
    state.counters["view_heap_mb"] = double(heap) / (1024 * 1024);
    state.counters["text_kb"] = double(tableText().size() * 2) / 1024;
}
BENCHMARK(makeTableView)->Unit(benchmark::kMillisecond);

void drawWholeTable(benchmark::State& state)
{
    application();
    auto view = makeView(tableText());
    const auto standalone = standaloneGrid(*view);
    MarkdownTableGrid& grid = *standalone;
    // In tiles, as a scroll across the whole table draws it; the picture itself is not the figure.
    QImage tile(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int y = 0; y < grid.height(); y += tile.height()) {
            for (int x = 0; x < grid.width(); x += tile.width()) {
                tile.fill(Qt::transparent);
                grid.render(&tile, QPoint(), QRegion(x, y, tile.width(), tile.height()));
            }
        }
        benchmark::DoNotOptimize(tile.constBits());
    }
    state.counters["grid_width"] = grid.width();
    state.counters["grid_height"] = grid.height();
}
BENCHMARK(drawWholeTable)->Unit(benchmark::kMillisecond);

void drawOneScreen(benchmark::State& state)
{
    application();
    auto view = makeView(tableText());
    const auto standalone = standaloneGrid(*view);
    MarkdownTableGrid& grid = *standalone;
    QImage screen(Screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen.fill(Qt::transparent);
        grid.render(&screen, QPoint(), QRegion(QRect(QPoint(grid.width() / 2, grid.height() / 2), Screen)));
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(drawOneScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
