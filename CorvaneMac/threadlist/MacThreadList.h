#pragma once

#include "design/MacControlState.h"

#include <QListView>
#include <QWidget>

class MacThreadListModel;
class MacThreadRowDelegate;
struct MacThreadRow;

// The rows of the list card: a list view over MacThreadListModel painted by MacThreadRowDelegate,
// as tall as its rows, scrolled by the page around it. A click, Return, Enter or Space on a row that
// can open asks to open it; a right click asks for the row's menu (also on rows that cannot open).
// Keyboard focus moves from row to row and keeps the focused row in sight of the page's scroll.
class MacThreadRowsView final : public QListView {
    Q_OBJECT

public:
    MacThreadRowsView(MacThreadListModel* model, MacThreadRowDelegate* delegate, QWidget* parent = nullptr);

    MacThreadListModel* rows() const { return m_rows; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void openRequested(int row);
    void menuRequested(int row, QPoint globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
    void open(const QModelIndex& index);

    MacThreadListModel* const m_rows;
    MacThreadRowDelegate* const m_delegate;
};

// The card that holds the thread rows: on solid surfaces the card fill with a 1-point separator rim,
// on glass a faint ink fill and no rim, 3 points of room above and below the rows.
class MacThreadList final : public QWidget {
    Q_OBJECT

public:
    explicit MacThreadList(MacThreadListModel* model, QWidget* parent = nullptr);

    MacThreadRowsView* view() const { return m_view; }
    MacThreadRowDelegate* delegate() const { return m_delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();

    MacThreadRowDelegate* m_delegate;
    MacThreadRowsView* m_view;
    MacControlEnvironment m_environment;
};
