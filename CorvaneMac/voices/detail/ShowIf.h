#pragma once

class QWidget;

// Shows or hides a part of a view. A part not yet placed in a parent is never shown as a window of
// its own: it only stops being hidden, so that it shows once its parent lays it out.
void showIf(QWidget* widget, bool shown);
