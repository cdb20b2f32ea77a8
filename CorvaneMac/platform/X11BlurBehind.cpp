#include "platform/X11BlurBehind.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

X11BlurBehind::X11BlurBehind()
{
    // Other platforms may answer the X11 interface too (offscreen does, with no X connection).
    if (!qGuiApp || QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_regionAtom = internAtom(m_connection, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    m_compositorAtom = internAtom(m_connection, "_NET_WM_CM_S0");
}

bool X11BlurBehind::available() const
{
    if (!m_connection || m_regionAtom == XCB_ATOM_NONE || m_compositorAtom == XCB_ATOM_NONE)
        return false;
    const auto owner = owned(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorAtom), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    const auto properties = owned(
        xcb_list_properties_reply(m_connection, xcb_list_properties(m_connection, m_root), nullptr));
    if (!properties)
        return false;
    const xcb_atom_t* atoms = xcb_list_properties_atoms(properties.get());
    const int count = xcb_list_properties_atoms_length(properties.get());
    return std::find(atoms, atoms + count, m_regionAtom) != atoms + count;
}

void X11BlurBehind::setRegion(QWindow& window, const QRegion& region)
{
    if (!m_connection || m_regionAtom == XCB_ATOM_NONE)
        return;
    const auto id = xcb_window_t(window.winId());
    // An empty property would blur the whole window, so no region means no property.
    if (region.isEmpty()) {
        xcb_delete_property(m_connection, id, m_regionAtom);
        xcb_flush(m_connection);
        return;
    }
    const qreal ratio = window.devicePixelRatio();
    std::vector<uint32_t> values;
    for (const QRect& rect : region) {
        const QRect pixels(QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
                           QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1));
        values.insert(values.end(), {uint32_t(pixels.x()), uint32_t(pixels.y()), uint32_t(pixels.width()),
                                     uint32_t(pixels.height())});
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_regionAtom, XCB_ATOM_CARDINAL, 32,
                        uint32_t(values.size()), values.data());
    xcb_flush(m_connection);
}
