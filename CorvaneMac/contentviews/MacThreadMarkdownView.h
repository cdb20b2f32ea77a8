#pragma once

#include "content/MacMarkdownBlock.h"
#include "contentviews/MacMarkdownStyle.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// What a bubble draws a message's markdown from. Two are equal when text, side, base size (exactly)
// and text colour are: the view is then not drawn again.
struct MacThreadMarkdownInputs {
    QString text;
    QColor textColor;
    bool isUserBubble = false;
    double baseFontSize = 12.8;  // points, before the UI scale

    friend bool operator==(const MacThreadMarkdownInputs&, const MacThreadMarkdownInputs&) = default;
};

// One message's text in its bubble: its markdown blocks stacked 7 pt apart, each drawn in the
// bubble's colours (tints of black, white and the text colour in the user's own bubble; the
// palette's and the theme's colours in any other) at the UI scale: headings, paragraphs, bullet,
// task and numbered lists, quotes, rules, code blocks with a copy button, and tables that scroll
// sideways. Text can be selected and copied; no link in it can be opened. Screen readers read the
// message as one element named by its whole text; the copy buttons stay reachable.
//
// The view is drawn again only when its inputs change, or the theme, the UI scale or the
// appearance it sees; blocks are kept by position, so an unchanged block keeps its selection and
// a code block its copy confirmation.
class MacThreadMarkdownView final : public QWidget {
    Q_OBJECT

public:
    explicit MacThreadMarkdownView(MacThreadMarkdownInputs inputs, QWidget* parent = nullptr);

    const MacThreadMarkdownInputs& inputs() const { return m_inputs; }
    void setInputs(MacThreadMarkdownInputs inputs);

    // The view of each block, in order.
    const QList<QWidget*>& blockViews() const { return m_blockViews; }
    const MacMarkdownStyle& style() const { return m_style; }
    // How many times the blocks were drawn anew since the view was made.
    int redrawCount() const { return m_redraws; }

private:
    void refresh();
    void showBlocks();
    // The view at a position, reused when it is already of type View, else made in its place.
    template <typename View>
    View* viewAt(qsizetype position);
    // Shows the block at its position; gives the text a screen reader says for it.
    QString showBlock(qsizetype position, const MacMarkdownBlock& block);
    QString showList(qsizetype position, const QList<MacMarkdownListItem>& items);
    QString showList(qsizetype position, const QList<MacMarkdownNumberedItem>& items);
    QString showQuote(qsizetype position, const QStringList& lines);
    QString showTable(qsizetype position, const MacMarkdownBlock::Table& table);

    MacThreadMarkdownInputs m_inputs;
    MacMarkdownStyle m_style;
    // The inputs and style the blocks were last drawn with.
    std::optional<std::pair<QString, MacMarkdownStyle>> m_drawn;
    QVBoxLayout* m_stack = nullptr;
    QList<QWidget*> m_blockViews;
    int m_redraws = 0;
};
