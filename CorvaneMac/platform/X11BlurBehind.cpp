#include "platform/X11BlurBehind.h"

#include "platform/detail/XcbConnection.h"

#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <vector>

X11BlurBehind::X11BlurBehind()
{
    m_connection = xcb::connection();
    if (!m_connection)
        return;
    m_root = xcb::rootWindow(m_connection);
    m_regionAtom = xcb::atom(m_connection, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    m_compositorAtom = xcb::atom(m_connection, "_NET_WM_CM_S0");
}

bool X11BlurBehind::available() const
{
    if (!m_connection || m_regionAtom == XCB_ATOM_NONE || m_compositorAtom == XCB_ATOM_NONE)
        return false;
    const auto owner = xcb::owned(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorAtom), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    const auto properties = xcb::owned(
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
        const QRect pixels = xcb::devicePixels(rect, ratio);
        values.insert(values.end(), {uint32_t(pixels.x()), uint32_t(pixels.y()), uint32_t(pixels.width()),
                                     uint32_t(pixels.height())});
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, m_regionAtom, XCB_ATOM_CARDINAL, 32,
                        uint32_t(values.size()), values.data());
    xcb_flush(m_connection);
}
