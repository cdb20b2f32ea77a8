#pragma once

#include <QObject>
#include <QPointer>

class QScrollBar;

// Whether a thread's history is scrolled to its bottom: within 24 points of the end of its
// vertical scroll bar, or with nothing to scroll. It follows the bar's moves and range changes and
// announces the answer only when it flips. It belongs to the bar's owner and never keeps the bar
// alive.
class MacThreadScrollWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr int BottomSlack = 24;

    explicit MacThreadScrollWatcher(QScrollBar* bar, QObject* parent = nullptr);

    bool atBottom() const { return m_atBottom; }
    // At the bottom when the position is at least the end less the slack.
    static bool isAtBottom(int value, int maximum) { return value >= maximum - BottomSlack; }

Q_SIGNALS:
    void atBottomChanged(bool atBottom);

private:
    void evaluate();

    QPointer<QScrollBar> m_bar;
    bool m_atBottom = true;
};
