#pragma once

class QEasingCurve;
class QWidget;

// Covers window with a picture of how it looks now and fades the picture out, so that whatever
// changes right after seems to blend into its new look. The cover takes no input and removes itself
// when the fade ends. Nothing happens while the window is hidden.
void crossFade(QWidget* window, int millis, const QEasingCurve& curve);
