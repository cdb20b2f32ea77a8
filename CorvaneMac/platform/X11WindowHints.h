#pragma once

class QWindow;

// Window-manager hints that Qt's window flags do not cover, through EWMH: sticky on every desktop
// (_NET_WM_STATE_STICKY, and _NET_WM_DESKTOP 0xFFFFFFFF for managers that lack that state), no
// taskbar or pager entry, and the current-desktop test. Off the X11 platform every call does nothing and answers as if the window
// were on the current desktop.
namespace X11WindowHints {

// A mapped window is asked for through the root window, an unmapped one gets the properties the
// manager reads when it maps the window. Unsticking moves the window to the current desktop.
void setSticky(QWindow& window, bool sticky);

// Keeps the window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER), as an
// accessory's windows are. Call it whenever the window is about to be shown: managers drop the
// state of a window they no longer manage. On a window about to be mapped it writes the state the
// manager reads as it takes the window, and asks the manager once more on the next event-loop turn.
void skipTaskbarAndPager(QWindow& window);

// False only when the manager names a desktop for the window that is neither the current one nor
// all of them.
bool onCurrentDesktop(const QWindow& window);

}  // namespace X11WindowHints
