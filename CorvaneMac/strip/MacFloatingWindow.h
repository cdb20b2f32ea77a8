#pragma once

#include <QRectF>
#include <QWidget>

// A small frameless window that stays above other windows, for the strip and the floating panel.
// Its level and collection behaviour keep the numbers the placement rules speak of: every level
// stays on top, and a behaviour that joins all spaces makes the window sticky on every desktop.
// Taskbars and pagers never list it. Frames are y-up points (MacScreenSpace).
class MacFloatingWindow final : public QWidget {
    Q_OBJECT

public:
    // Collection behaviour bit: the window shows on every desktop.
    static constexpr int JoinsAllSpaces = 1;
    // The pinned windows' level and behaviour: above everything, stationary on every desktop.
    static constexpr int PinnedLevel = 25;
    static constexpr int PinnedBehaviour = 337;
    static constexpr int UnpinnedLevel = 3;

    explicit MacFloatingWindow(const QSizeF& size, QWidget* parent = nullptr);

    int level() const { return m_level; }
    void setLevel(int level);
    int collectionBehaviour() const { return m_collectionBehaviour; }
    void setCollectionBehaviour(int behaviour);
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);

    // Fills the window with `content`, which it then owns; none leaves it empty.
    void setContent(QWidget* content);

    // Visible and exposed: not hidden, minimised or fully covered.
    bool onScreen() const;
    bool isKey() const { return isVisible() && isActiveWindow(); }

    QRectF frame() const;
    void setFrame(const QRectF& frame);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_level = UnpinnedLevel;
    int m_collectionBehaviour = 0;
    bool m_ignoresMouseEvents = false;
};
