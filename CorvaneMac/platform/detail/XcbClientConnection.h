#pragma once

#include <QObject>

#include <xcb/xcb.h>

#include <functional>

class QSocketNotifier;

// A connection of our own to the X server of the application's display, its events read on the
// main thread. For the layers whose key grabs, event selections and per-client settings must leave
// Qt's own connection as it is.
class XcbClientConnection final : public QObject {
public:
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects only when the application runs on the xcb platform; every event goes to `handler`.
    explicit XcbClientConnection(EventHandler handler, QObject* parent = nullptr);
    ~XcbClientConnection() override;
    XcbClientConnection(const XcbClientConnection&) = delete;
    XcbClientConnection& operator=(const XcbClientConnection&) = delete;

    // Null when there is no connection.
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // Returns once the server has handled every request sent before, so that other clients see
    // their effect.
    void sync();
    // A held key then repeats as presses alone, with no release between them; false when the
    // server cannot do it.
    bool useDetectableAutoRepeat();

private:
    void dispatch(xcb_generic_event_t* (*next)(xcb_connection_t*));

    EventHandler m_handler;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
};
