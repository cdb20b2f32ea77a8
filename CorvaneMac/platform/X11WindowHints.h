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
// accessory's windows are. Call it whenever the window is about to be shown. The manager drops the
// state of a window it lets go of, possibly only after the window was shown again, so from the first
// call on the state is set again whenever the manager changes it while the window is shown.
void skipTaskbarAndPager(QWindow& window);

// False only when the manager names a desktop for the window that is neither the current one nor
// all of them.
bool onCurrentDesktop(const QWindow& window);

}  // namespace X11WindowHints
