/*
 * Shows one placeholder block where thread rows would be: a symbol or progress mark, a title, a
 * message and a row of buttons. The constructor builds the widgets once, and each public show
 * function only picks values and hands them to show(), which decides the visibility of every part
 * again, so nothing of the former state stays on screen. Button clicks leave as signals and change
 * nothing here. The text and button queries read the widgets themselves, so they report what the
 * last show call set.
 */
#include "threadlist/MacThreadListStates.h"

#include "design/MacButton.h"
#include "design/MacPaletteAliases.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threadlist/detail/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int StateSpacing = 8;
constexpr int LoadingSpacing = 10;
constexpr int StatePadding = 44;
constexpr int RoomyPadding = 52;
constexpr int ButtonSpacing = 6;
constexpr int StartTopPadding = 2;

}  // namespace

MacThreadListStates::MacThreadListStates(QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolGlyph(QString(), 24, MacThreadPalette::tertiaryInk))
    , m_title(new MacTextLabel(QString(), MacTextLabel::Font::headlineSemibold, MacThreadPalette::ink))
    , m_message(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacThreadPalette::secondaryInk))
{
    m_title->unscaled();
    m_message->unscaled();
    setObjectName(u"threads-state"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(StateSpacing);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_progress = new MacProgressGlyph;
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_title->setObjectName(u"threads-state-title"_s);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message->setObjectName(u"threads-state-message"_s);
    m_message->wrapping();
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    m_buttonRow = buttons;
    buttons->setSpacing(ButtonSpacing);
    // The stretches on both sides keep the visible buttons centred as a group, as hidden buttons
    // take no room in a layout.
    buttons->addStretch(1);
    // The order of these calls is the left-to-right order of the row and the order in which
    // buttons() reports.
    m_start = addButton("Start a thread", &MacThreadListStates::startThreadRequested);
    m_start->setIcon(macSymbol(u"plus"_s));
    m_showAgents = addButton("Show agent threads", &MacThreadListStates::showAgentThreadsRequested);
    m_showAgents->setObjectName(u"threads-show-agents"_s);
    m_back = addButton("Back to main threads", &MacThreadListStates::backToMainThreadsRequested);
    // This label is rewritten by showNoMatch() before the button appears. It emits the same signal
    // as m_showAgents.
    m_showMatching = addButton("Show 1 matching agent", &MacThreadListStates::showAgentThreadsRequested);
    m_clear = addButton("Clear search", &MacThreadListStates::clearSearchRequested);
    for (MacButton* button : std::as_const(m_buttons))
        buttons->addWidget(button);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Has to come last, because show() reads the layout and every member set above. It also hides
    // the widget explicitly, so showing the parent does not bring up an empty block.
    showNone();
}

// Connects the click straight to the given signal, dropping the checked flag that clicked carries.
// The button gets its parent later, when the button row joins the column.
MacButton* MacThreadListStates::addButton(const char* text, void (MacThreadListStates::*requested)())
{
    auto* button = new MacButton(localized(text), MacSecondaryButtonStyle{});
    MacInteractiveRegions::setInteractive(button);
    connect(button, &QAbstractButton::clicked, this, requested);
    m_buttons.append(button);
    return button;
}

// The one place that changes the block. It hides QWidget::show() by name, so code holding this
// class goes through the public functions. Entries of buttons must come from addButton(), or the
// loop below never reaches them.
void MacThreadListStates::show(State state, const QString& symbol, qreal symbolPoints, const QString& title,
                               const QString& message, QList<MacButton*> buttons, int padding)
{
    m_state = state;
    setVisible(state != State::none);
    m_symbol->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        m_symbol->setSymbol(symbol, symbolPoints);
    m_progress->setVisible(state == State::loading);
    m_title->setVisible(!title.isEmpty());
    m_title->setText(title);
    m_message->setVisible(!message.isEmpty());
    m_message->setText(message);
    // The loading and no-match texts are 12.5 points, the others 12.
    m_message->sized(state == State::loading || state == State::noMatch ? 12.5 : 12, QFont::Normal);
    // Goes over all buttons, not just those passed, so that the ones of the former state
    // disappear.
    for (MacButton* button : std::as_const(m_buttons))
        button->setVisible(buttons.contains(button));
    // The cast relies on the constructor having installed a QVBoxLayout on this widget.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setSpacing(state == State::loading ? LoadingSpacing : StateSpacing);
    column->setContentsMargins(0, padding, 0, padding);
    m_buttonRow->setContentsMargins(0, buttons.contains(m_start) ? StartTopPadding : 0, 0, 0);
}

void MacThreadListStates::showNone()
{
    show(State::none, {}, 0, {}, {}, {}, 0);
}

void MacThreadListStates::showLoading()
{
    show(State::loading, {}, 0, {}, localized("Loading threads…"), {}, RoomyPadding);
}

void MacThreadListStates::showNoThreads(bool archived, bool canStart)
{
    QList<MacButton*> buttons;
    // Archived wins: with both arguments true, no button is offered.
    if (canStart && !archived)
        buttons.append(m_start);
    show(State::noThreads, archived ? u"archivebox"_s : u"bubble.left.and.bubble.right"_s, 26,
         archived ? localized("No archived threads.") : localized("No threads."), {}, buttons, RoomyPadding);
}

void MacThreadListStates::showHiddenAgents(int hidden)
{
    // Singular and plural are separate whole sentences for the string table: 1 picks the first, 3
    // gives "3 AI-created agent threads are hidden."
    show(State::hiddenAgents, u"square.stack.3d.up"_s, 24, localized("No main threads here."),
         hidden == 1 ? localized("1 AI-created agent thread is hidden.")
                     : localized("%1 AI-created agent threads are hidden.").arg(hidden),
         {m_showAgents}, StatePadding);
}

void MacThreadListStates::showNoAgents()
{
    show(State::noAgents, u"square.stack.3d.up"_s, 24, localized("No AI agent threads."), {}, {m_back}, StatePadding);
}

void MacThreadListStates::showNoMatch(const QString& query, int matchingAgents)
{
    QList<MacButton*> buttons;
    // With 0 matching agents only Clear search is offered; with 4 the row reads "Show 4 matching
    // agents", then "Clear search".
    if (matchingAgents > 0) {
        m_showMatching->setText(matchingAgents == 1 ? localized("Show 1 matching agent")
                                                    : localized("Show %1 matching agents").arg(matchingAgents));
        buttons.append(m_showMatching);
    }
    buttons.append(m_clear);
    // arg() runs once, so a query that itself contains "%1" is shown as typed.
    show(State::noMatch, u"magnifyingglass"_s, 22, {}, localized("No sessions match “%1”.").arg(query), buttons,
         StatePadding);
}

QStringList MacThreadListStates::texts() const
{
    QStringList shown;
    for (const MacTextLabel* label : {m_title, m_message}) {
        // isHidden() reads the label's own flag, so the answer holds even while a parent is not on
        // screen; isVisible() would then be false for each label.
        if (!label->isHidden())
            shown.append(label->text());
    }
    return shown;
}

QStringList MacThreadListStates::buttons() const
{
    QStringList shown;
    for (const MacButton* button : m_buttons) {
        if (!button->isHidden())
            shown.append(button->text());
    }
    return shown;
}

// Matches the localized text exactly and skips hidden buttons, so a button of another state gives
// null.
MacButton* MacThreadListStates::button(const QString& text) const
{
    for (MacButton* button : m_buttons) {
        if (!button->isHidden() && button->text() == text)
            return button;
    }
    return nullptr;
}
