/*
 * Turns markdown blocks, links and styled texts into compact text on one line, which GoogleTest
 * puts into the message of a failed comparison. It finds these PrintTo overloads by the argument's
 * type. Texts pass through quoted, which makes line feeds, tabs and the ends of a text visible.
 */
#include "MarkdownPrinting.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Backslashes are doubled first, since otherwise those added for line feeds and tabs would be
// doubled as well. A line feed then prints as \n, and a backslash followed by the letter n as \\n.
std::string quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s).replace(u'\t', u"\\t"_s);
    return "\"" + escaped.toStdString() + "\"";
}

std::string quoted(const QStringList& texts)
{
    std::string joined = "[";
    // The size tells whether a text came before: it is 1 with the bracket alone, and even an empty
    // text adds two quotation marks.
    for (const QString& text : texts)
        joined += (joined.size() > 1 ? ", " : "") + quoted(text);
    return joined + "]";
}

// Gathers the call operators of several lambdas into one overload set, from which std::visit picks
// by the type held. With no catch-all handler, a block kind without a lambda does not compile.
template<typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets the compiler work out the lambda types from the braces, as they have no names to write
// down.
template<typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

const char* weightName(MacFontWeight weight)
{
    // Indexed by the enum's value, so the names must stay in its order.
    static const char* const names[] = {"ultraLight", "thin", "light", "regular", "medium",
                                        "semibold", "bold", "heavy", "black"};
    // The cast turns a negative value into a huge one, so this one comparison covers both ends of
    // the range.
    return size_t(weight) < std::size(names) ? names[size_t(weight)] : "?";
}

}  // namespace

void PrintTo(const MacMarkdownBlock& block, std::ostream* out)
{
    std::visit(Overloaded{
                   [&](const MacMarkdownBlock::Heading& heading) { *out << "heading" << heading.level << quoted(heading.text); },
                   [&](const MacMarkdownBlock::Paragraph& paragraph) { *out << "paragraph" << quoted(paragraph.text); },
                   [&](const MacMarkdownBlock::CodeBlock& code) {
                       *out << "code(" << (code.language ? quoted(*code.language) : "none") << ")" << quoted(code.code);
                   },
                   [&](const MacMarkdownBlock::BulletList& list) {
                       *out << "bullets[";
                       for (const MacMarkdownListItem& item : list.items)
                           *out << (item.checked ? (*item.checked ? "[x]" : "[ ]") : "") << quoted(item.text) << " ";
                       *out << "]";
                   },
                   [&](const MacMarkdownBlock::NumberedList& list) {
                       *out << "numbered[";
                       for (const MacMarkdownNumberedItem& item : list.items)
                           *out << item.number << "." << quoted(item.text) << " ";
                       *out << "]";
                   },
                   [&](const MacMarkdownBlock::Blockquote& quote) { *out << "quote" << quoted(quote.lines); },
                   [&](const MacMarkdownBlock::Table& table) {
                       *out << "table" << quoted(table.headers);
                       // The rows follow the headers without a separator, as each brings its own
                       // brackets: table["h"]["1"]["2"].
                       for (const QStringList& row : table.rows)
                           *out << quoted(row);
                   },
                   [&](const MacMarkdownBlock::Rule&) { *out << "rule"; },
               },
               block.value);
}

void PrintTo(const MacMarkdownLink& link, std::ostream* out)
{
    *out << "link" << quoted(link.label) << "->" << quoted(link.url);
}

// Attributes that are off leave no trace, which keeps plain runs short. The background is printed
// as present, without its colour.
void PrintTo(const MacStyledRun& run, std::ostream* out)
{
    *out << quoted(run.text) << " " << run.font.size << "pt " << weightName(run.font.weight)
         << (run.font.monospaced ? " mono" : "") << (run.font.italic ? " italic" : "") << " fg(" << run.foreground.red
         << "," << run.foreground.green << "," << run.foreground.blue << "," << run.foreground.alpha << ")"
         << (run.background ? " background" : "") << (run.underline ? " underline" : "")
         << (run.strikethrough ? " strikethrough" : "");
}

void PrintTo(const MacStyledText& text, std::ostream* out)
{
    *out << "{";
    for (const MacStyledRun& run : text.runs()) {
        PrintTo(run, out);
        *out << "; ";
    }
    *out << "}";
}
