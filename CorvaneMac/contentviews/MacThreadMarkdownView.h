#pragma once

#include "content/MacMarkdownBlock.h"
#include "content/MarkdownPortions.h"
#include "contentviews/MacMarkdownStyle.h"
#include "platform/AsyncTask.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class MacButton;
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
// message as one element named by the text it shows; the copy buttons stay reachable.
//
// The view is drawn again only when its inputs change, or the theme, the UI scale or the
// appearance it sees; blocks are kept by position, so an unchanged block keeps its selection and
// a code block its copy confirmation.
//
// A message of any size holds the main thread only briefly: it is shown a portion at a time (see
// MarkdownPortions), the first at once and each further one when "Show more" is pressed. At most
// ShownPortions are shown together; past that, showing more hides the earliest, which "Show
// earlier" brings back. A long message is parsed and cut into portions away from the main thread,
// and shown when that is done.
class MacThreadMarkdownView final : public QWidget {
    Q_OBJECT

public:
    // Longer texts are parsed away from the main thread.
    static constexpr qsizetype ParsedInPlaceUpTo = 32'768;
    static constexpr qsizetype ShownPortions = 3;

    explicit MacThreadMarkdownView(MacThreadMarkdownInputs inputs, QWidget* parent = nullptr);
    ~MacThreadMarkdownView() override;

    const MacThreadMarkdownInputs& inputs() const { return m_inputs; }
    void setInputs(MacThreadMarkdownInputs inputs);

    // The view of each block shown, in order; a block shown in parts has a view for each part.
    const QList<QWidget*>& blockViews() const { return m_blockViews; }
    const MacMarkdownStyle& style() const { return m_style; }
    // How many times the blocks were drawn anew since the view was made.
    int redrawCount() const { return m_redraws; }
    // Whether the text is being parsed away from the main thread; what it shows is then older.
    bool isPreparing() const { return m_preparing.has_value(); }

    // The message's portions, and the first and last shown.
    qsizetype portionCount() const { return m_portions.count(); }
    qsizetype firstShownPortion() const { return m_first; }
    qsizetype lastShownPortion() const { return m_first + m_shown.size() - 1; }
    MacButton* showMoreButton() const { return m_more; }
    MacButton* showEarlierButton() const { return m_earlier; }
    // The portion after the last shown, and the one before the first.
    void showMore();
    void showEarlier();

private:
    // The views of one shown portion, and what a screen reader says for them.
    struct ShownPortion {
        QList<QWidget*> views;
        QStringList spoken;
    };

    void refresh();
    void prepare();
    static QCoro::Task<> prepareAway(QPointer<MacThreadMarkdownView> self, quint64 serial, QString text,
                                     CancelToken token);
    void adopt(const QString& text, MarkdownPortions portions);
    void showBlocks();
    // Shows a portion with the views it had before where they fit; `stackIndex` is where its
    // first view goes in the stack.
    ShownPortion showPortion(qsizetype portion, QList<QWidget*> kept, int stackIndex);
    void shownChanged();
    void restyleControls();
    int stackIndexAfter(qsizetype shownPortions) const;

    // The view at a position of the portion being shown, reused when it is already of type View,
    // else made in its place.
    template <typename View>
    View* viewAt(qsizetype position);
    // Shows the block at its position; gives the text a screen reader says for it.
    QString showBlock(qsizetype position, const MarkdownShownBlock& shown);
    QString showList(qsizetype position, const QList<MacMarkdownListItem>& items);
    QString showList(qsizetype position, const QList<MacMarkdownNumberedItem>& items);
    QString showQuote(qsizetype position, const QStringList& lines);
    QString showTable(qsizetype position, const MacMarkdownBlock::Table& table);

    MacThreadMarkdownInputs m_inputs;
    MacMarkdownStyle m_style;
    // The text the portions were cut from, the text being cut away from the main thread, and the
    // inputs and style the blocks were last drawn with.
    std::optional<QString> m_prepared;
    std::optional<QString> m_preparing;
    MarkdownPortions m_portions;
    std::optional<std::pair<QString, MacMarkdownStyle>> m_drawn;
    quint64 m_preparation = 0;
    AsyncTask m_preparationTask;

    QVBoxLayout* m_stack = nullptr;
    MacButton* m_earlier = nullptr;
    MacButton* m_more = nullptr;
    qsizetype m_first = 0;
    QList<ShownPortion> m_shown;
    QList<QWidget*> m_blockViews;
    // The portion being shown: its views so far, the views it may reuse, where it starts in the stack.
    struct Building {
        QList<QWidget*> views;
        QList<QWidget*> kept;
        int stackIndex = 0;
    } m_building;
    int m_redraws = 0;
};
