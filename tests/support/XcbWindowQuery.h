#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

#include <optional>

class QWidget;

// What the X server holds for a shown window, read back by tests on the headless desktop's X server.
namespace XcbWindowQuery {

// The rectangles of the window's input shape, in device pixels.
QList<QRect> inputShape(const QWidget& window);
// The input shape of the window manager's frame around the window (the window's own when it has
// no frame): where the server hands the pointer to the window or its frame.
QList<QRect> frameInputShape(const QWidget& window);
// The atoms of its _NET_WM_STATE, by name.
QStringList states(const QWidget& window);
// Its _NET_WM_DESKTOP, when set.
std::optional<quint32> desktop(const QWidget& window);

}  // namespace XcbWindowQuery
