/*
 * Flattens a parsed block into the strings that carry inline markup, choosing by the alternative
 * its variant holds.
 */
#include "content/MacMarkdownBlock.h"

namespace {

// Merges several lambdas into one visitor, with overload resolution picking the handler for each
// alternative.
template<typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template<typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

QStringList MacMarkdownBlock::inlineTexts() const
{
    // There is no catch-all handler, so an alternative added to the variant fails to compile until
    // it is handled here.
    return std::visit(
        Overloaded{
            [](const Heading& heading) { return QStringList{heading.text}; },
            [](const Paragraph& paragraph) { return QStringList{paragraph.text}; },
            [](const BulletList& list) {
                QStringList texts;
                for (const MacMarkdownListItem& item : list.items)
                    texts.append(item.text);
                return texts;
            },
            [](const NumberedList& list) {
                QStringList texts;
                for (const MacMarkdownNumberedItem& item : list.items)
                    texts.append(item.text);
                return texts;
            },
            [](const Blockquote& quote) { return QStringList{quote.lines.join(u'\n')}; },
            [](const Table& table) {
                QStringList texts = table.headers;
                // Appending a list adds its cells singly: headers A, B and a row 1, 2 give A, B,
                // 1, 2.
                for (const QStringList& row : table.rows)
                    texts.append(row);
                return texts;
            },
            [](const CodeBlock&) { return QStringList{}; },
            [](const Rule&) { return QStringList{}; },
        },
        value);
}
