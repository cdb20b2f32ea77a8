#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <thread>

struct xcb_connection_t;

// Owns an X selection ("CLIPBOARD") of the test's display as another application does, over an X
// connection and a thread of its own, so that it answers while the test waits on something else
// (an accessibility call whose action reads the clipboard, say): it offers one text as
// UTF8_STRING, STRING and text/plain;charset=utf-8 until another client takes the selection or
// clears it.
class X11SelectionOwner final {
public:
    X11SelectionOwner(const char* selection, QByteArray text);
    ~X11SelectionOwner();

    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    // It took the selection and has not lost it since.
    bool owns() const { return m_owns; }

private:
    void serve();

    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> m_connection;
    const QByteArray m_text;
    quint32 m_window = 0;
    std::atomic<bool> m_owns = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
