#pragma once

#include <QWidget>

class MacButton;
class MacTextLabel;
class SymbolGlyph;

// What stands in for the thread list when no row is visible, and the loading block: one of them at
// a time, or none. The state views' buttons only ask; the page acts on the models.
class MacThreadListStates final : public QWidget {
    Q_OBJECT

public:
    enum class State { none, loading, noThreads, hiddenAgents, noAgents, noMatch };

    explicit MacThreadListStates(QWidget* parent = nullptr);

    State state() const { return m_state; }
    void showNone();
    void showLoading();
    // "No archived threads." when archived, else "No threads.", with Start only when canStart and
    // not archived.
    void showNoThreads(bool archived, bool canStart);
    // hidden: the agent threads hidden, 1 or more.
    void showHiddenAgents(int hidden);
    void showNoAgents();
    // query: as typed; matchingAgents: agent threads the search would show, 0 or more.
    void showNoMatch(const QString& query, int matchingAgents);

    // The texts of the state shown, top to bottom, and its buttons' texts.
    QStringList texts() const;
    QStringList buttons() const;
    MacButton* button(const QString& text) const;

Q_SIGNALS:
    void startThreadRequested();
    void showAgentThreadsRequested();
    void backToMainThreadsRequested();
    void clearSearchRequested();

private:
    MacButton* addButton(const char* text, void (MacThreadListStates::*requested)());
    void show(State state, const QString& symbol, qreal symbolPoints, const QString& title, const QString& message,
              QList<MacButton*> buttons, int padding);

    State m_state = State::none;
    SymbolGlyph* m_symbol;
    MacTextLabel* m_title;
    MacTextLabel* m_message;
    QWidget* m_progress;
    MacButton* m_start;
    MacButton* m_showAgents;
    MacButton* m_back;
    MacButton* m_showMatching;
    MacButton* m_clear;
    QList<MacButton*> m_buttons;
};
