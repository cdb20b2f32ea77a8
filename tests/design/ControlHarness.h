#pragma once

#include "design/MacControlState.h"
#include "design/MacEnvironmentKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// A shown top-level window whose root provides the environment that the controls under test read.
class ControlWindow {
public:
    ControlWindow() { m_root.resize(420, 320); }

    QWidget* root() { return &m_root; }

    template <typename Key>
    void provide(const typename Key::Value& value)
    {
        MacEnvironment::write<Key>(&m_root, value);
    }

    void show()
    {
        m_root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_root));
    }

    // Moves the pointer to a corner of the window that no control covers.
    void movePointerAway() { QTest::mouseMove(&m_root, QPoint(m_root.width() - 2, m_root.height() - 2)); }

private:
    QWidget m_root;
};

// An environment as a control would read it, for testing styles without widgets.
inline MacControlEnvironment controlEnvironment(double scale = 1, bool glass = false,
                                                ColourScheme scheme = ColourScheme::light,
                                                bool increasedContrast = false)
{
    MacControlEnvironment environment;
    environment.scale = scale;
    environment.glass = glass ? MacGlassLevel::glass(0.7) : MacGlassLevel::solid();
    environment.appearance = {scheme, increasedContrast};
    return environment;
}

// Colours compared as 8-bit ARGB, whatever their QColor spec.
inline QRgb argb(const QColor& colour)
{
    return colour.rgba();
}

// A key press as the keyboard sends it, first or repeated.
inline void pressKey(QWidget* widget, Qt::Key key, bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(widget, &event);
}

// The pointer moving over the widget with no button held, as after a release that went elsewhere.
inline void moveWithoutButtons(QWidget* widget, QPoint point)
{
    QMouseEvent event(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Font sizes in the design's points (one to a device-independent pixel).
inline qreal points(const QFont& font)
{
    return font.pointSizeF() * 96.0 / 72.0;
}
