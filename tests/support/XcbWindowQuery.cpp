/*
 * Asks the X server about a widget's native window over Qt's own connection. The public functions
 * turn the widget into a window id and go through cardinals for properties or inputShapeOf for
 * shapes, each a blocking round trip. Where there is no X11 connection or no reply, the results
 * are empty.
 */
#include "support/XcbWindowQuery.h"

#include "platform/detail/XcbConnection.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The connection belongs to Qt and must not be closed here; it is null when the application runs
// on another platform than X11.
xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads at most 64 values of 32 bits. If the property is missing or has another type than the one
// asked for, the server sends no value and the list stays empty.
QList<quint32> cardinals(const QWidget& window, const char* property, xcb_atom_t type)
{
    xcb_connection_t* c = connection();
    QList<quint32> values;
    if (!c)
        return values;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, xcb_window_t(window.winId()), atom(c, property), type, 0, 64), nullptr));
    if (!reply)
        return values;
    const auto* each = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so a 12-byte value gives three entries.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(each[i]);
    return values;
}

QList<QRect> inputShapeOf(xcb_window_t window)
{
    xcb_connection_t* c = connection();
    QList<QRect> rectangles;
    if (!c)
        return rectangles;
    const Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
    // Without a reply the list is empty, which looks the same as a window whose input shape has no
    // rectangles.
    if (!reply)
        return rectangles;
    const xcb_rectangle_t* each = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        rectangles.append(QRect(each[i].x, each[i].y, each[i].width, each[i].height));
    return rectangles;
}

}  // namespace

namespace XcbWindowQuery {

QList<QRect> inputShape(const QWidget& window)
{
    return inputShapeOf(xcb_window_t(window.winId()));
}

QList<QRect> frameInputShape(const QWidget& window)
{
    xcb_connection_t* c = connection();
    // Checked here as well, since topLevelOf is handed the connection before inputShapeOf makes
    // its own check.
    if (!c)
        return {};
    // Some managers put further windows of their own between the frame and the window.
    return inputShapeOf(xcb::topLevelOf(c, xcb_window_t(window.winId())));
}

QStringList states(const QWidget& window)
{
    xcb_connection_t* c = connection();
    QStringList names;
    // Without a connection cardinals returns nothing, so the loop body never uses a null c. Each
    // atom costs one more round trip for its name.
    for (const quint32 each : cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
        const Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, each), nullptr));
        if (name)
            names.append(QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

std::optional<quint32> desktop(const QWidget& window)
{
    // Taken as it stands: a window shown on all desktops reports 4294967295 rather than an index.
    const QList<quint32> values = cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

}  // namespace XcbWindowQuery
