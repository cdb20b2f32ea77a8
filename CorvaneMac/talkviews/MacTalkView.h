#pragma once

#include "talk/MacTalkPhase.h"

#include <QWidget>

class MacPushToTalk;

// The talk page, shown for the capture and review pages: one content widget for the controller's
// phase, replaced when the phase asks for another (the voice draft review serves both choose and
// sending, so its view state lasts until the draft is sent or dropped). Holds no talk state of its
// own; the controller is observed, never owned.
class MacTalkView final : public QWidget {
    Q_OBJECT

public:
    // What the page shows; idle and notice show nothing.
    enum class Content { none, permission, opening, recording, thinking, review };

    MacTalkView(MacPushToTalk* talk, QWidget* parent = nullptr);
    ~MacTalkView() override;

    MacPushToTalk* talk() const { return m_talk; }
    static Content contentFor(MacTalkPhase phase);
    Content shownContent() const { return m_shown; }
    QWidget* content() const { return m_content; }

private:
    void followPhase();
    void dropContent();

    MacPushToTalk* const m_talk;
    Content m_shown = Content::none;
    QWidget* m_content = nullptr;
};
