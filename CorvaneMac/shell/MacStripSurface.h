#pragma once

#include <QWidget>

#include <functional>

struct MacStripSurfaceHooks {
    // The pointer entered (true) or left (false) the surface.
    std::function<void(bool inside)> hover = [](bool) {};
};

// The collapsed strip window's content view: it clips what it holds to a rectangle with corners of
// 20 points and tells when the pointer enters and leaves it. The window's owner installs the hooks
// once.
class MacStripSurface final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal CornerRadius = 20;

    explicit MacStripSurface(QWidget* parent = nullptr);

    // Replaces the hooks at once.
    void install(MacStripSurfaceHooks hooks) { m_hooks = std::move(hooks); }
    // Fills the surface with `content`, which it then owns.
    void setContent(QWidget* content);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MacStripSurfaceHooks m_hooks;
};
