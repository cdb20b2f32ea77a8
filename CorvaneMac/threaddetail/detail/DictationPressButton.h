#pragma once

#include "design/MacButton.h"

#include <QPointer>

class MacThreadModel;

// The composer's dictation button. A pointer press on its circle is a press of the thread's
// dictation button from the moment it goes down (and again on every move while held, which the
// model ignores while a press is held) until it comes up; a release it never sees, because the
// button was hidden or disabled or its window was deactivated, ends the press all the same. Its
// click, which follows a pointer release and alone stands for keyboard and accessibility
// activation, is a tap, unless a press is held or a release came less than 0.3 s ago on the
// model's monotonic clock.
class DictationPressButton final : public MacButton {
    Q_OBJECT

public:
    DictationPressButton(MacThreadModel* model, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void pressChanged();
    void endPointerPress();
    void activate();

    QPointer<MacThreadModel> m_model;
    bool m_pointerHeld = false;
};
