#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// What the window asks of its controller; each does nothing until the controller installs them.
struct MacFloatingWindowHooks {
    // Alt and an arrow key: move by this y-up vector.
    std::function<void(QPointF vector)> nudge = [](QPointF) {};
    // Ctrl+W.
    std::function<void()> hidePanel = [] {};
    // Escape.
    std::function<void()> releaseFocus = [] {};
    // The window moved, and not to a frame the program set (a drag, or the window manager).
    std::function<void()> userMoved = [] {};
    // The window became or stopped being active, exposed or visible.
    std::function<void()> stateChanged = [] {};
};

// A small frameless window that stays above other windows, for the strip and the floating panel.
// Its level and collection behaviour keep the numbers the placement rules speak of: every level
// stays on top, a behaviour that joins all spaces makes the window sticky on every desktop, and one
// that moves to the active space brings the window to the current desktop as it shows. Taskbars
// and pagers never list it. Frames are y-up points (MacScreenSpace).
//
// The window manager reports a move some time after the program set a frame, so the window
// remembers the frame it set and takes a move landing there as the program's own; any other move is
// the user's, and forgets that frame.
class MacFloatingWindow final : public QWidget {
    Q_OBJECT

public:
    // Collection behaviour bits: the window shows on every desktop; it goes to the active one.
    static constexpr int JoinsAllSpaces = 1;
    static constexpr int MovesToActiveSpace = 2;
    // The pinned windows' level and behaviour: above everything, stationary on every desktop.
    static constexpr int PinnedLevel = 25;
    static constexpr int PinnedBehaviour = 337;
    static constexpr int UnpinnedLevel = 3;
    // Alt+arrow moves this far, with Shift the larger distance.
    static constexpr double NudgeStep = 10;
    static constexpr double LargeNudgeStep = 40;

    explicit MacFloatingWindow(const QSizeF& size, QWidget* parent = nullptr);

    // Replaces every hook at once.
    void install(MacFloatingWindowHooks hooks) { m_hooks = std::move(hooks); }
    const MacFloatingWindowHooks& hooks() const { return m_hooks; }

    int level() const { return m_level; }
    void setLevel(int level);
    int collectionBehaviour() const { return m_collectionBehaviour; }
    void setCollectionBehaviour(int behaviour);
    // Whether the whole window lets the pointer through; its owner shapes the input to match.
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) { m_ignoresMouseEvents = ignores; }

    // Fills the window with `content`, which it then owns; none leaves it empty.
    void setContent(QWidget* content);

    // Visible and exposed: not hidden, minimised or fully covered.
    bool onScreen() const;
    bool isKey() const { return isVisible() && isActiveWindow(); }

    QRectF frame() const;
    // Sets the frame as the program's own move: the move it causes is not the user's.
    void setFrame(const QRectF& frame);
    // True only while the window sets a frame itself.
    bool programmaticMove() const { return m_programmaticMove; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MacFloatingWindowHooks m_hooks;
    int m_level = UnpinnedLevel;
    int m_collectionBehaviour = 0;
    bool m_ignoresMouseEvents = false;
    bool m_programmaticMove = false;
    // The frame the program set last, until a move of the user's.
    std::optional<QRectF> m_placedFrame;
};
