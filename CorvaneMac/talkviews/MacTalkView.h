#pragma once

#include <QWidget>

class MacPushToTalk;

// The talk page, shown for the capture and review pages: microphone states, recipient, the voice
// draft and its countdown. Its content is not built yet.
// The models are observed, never owned.
class MacTalkView final : public QWidget {
    Q_OBJECT

public:
    MacTalkView(MacPushToTalk* talk, QWidget* parent = nullptr);

    MacPushToTalk* talk() const { return m_talk; }

private:
    MacPushToTalk* const m_talk;
};
