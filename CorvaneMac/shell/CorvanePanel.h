#pragma once

#include <QWidget>

#include <functional>

// What the panel window asks of its owner.
struct CorvanePanelHooks {
    std::function<bool()> keyBlocked = [] { return false; };
    // The thread composer is what is being typed into.
    std::function<bool()> editsThreadDraft = [] { return false; };
    // Sends the composer's draft; answers whether it did.
    std::function<bool()> onSendThreadDraft;
    // Pastes images from the clipboard into the thread; answers whether it handled the paste.
    std::function<bool()> onPasteImage;
};

// The main panel window: a frameless tool window that stays above other windows and supplies the
// key handling a menu bar would otherwise give. Return in the thread composer inserts a line feed,
// Ctrl-Return sends the composer's draft and Ctrl-V pastes images into the thread. A passive panel
// (shown by the talk shortcut) or one whose keyBlocked hook answers true does not take the
// keyboard. Taskbars and pagers never list it. Its owner installs the hooks once.
class CorvanePanel final : public QWidget {
    Q_OBJECT

public:
    explicit CorvanePanel(QWidget* parent = nullptr);
    ~CorvanePanel() override;

    // Replaces every hook at once.
    void install(CorvanePanelHooks hooks) { m_hooks = std::move(hooks); }
    const CorvanePanelHooks& hooks() const { return m_hooks; }

    bool passive() const { return m_passive; }
    void setPassive(bool passive);
    bool canBecomeKey() const;
    // Brings the native window's focus acceptance in line with canBecomeKey(); call after
    // keyBlocked's answer may have changed.
    void updateKeyAcceptance();
    bool isKey() const { return isActiveWindow(); }
    // The window manager may show it (false while another window covers it completely or it is
    // not mapped).
    bool isExposed() const;

Q_SIGNALS:
    void becameKey();
    void resignedKey();
    void exposureChanged(bool exposed);
    // Closed by the window manager or the keyboard; the panel is only hidden.
    void closing();
    void moved();
    void resized();
    // Every mouse button press and release on the panel, before its widgets see it, with the
    // event's own time stamp in milliseconds.
    void pointerEvent(Qt::MouseButton button, bool mouseDown, quint64 timestamp);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CorvanePanelHooks m_hooks;
    // True when the key was handled here and must not reach the focused widget.
    bool handleKey(const QKeyEvent& key);
    bool insertLineFeed();

    bool m_passive = false;
};
