#pragma once

#include "design/MacControlState.h"
#include "design/MacMonospacedDigits.h"
#include "hub/SessionCard.h"
#include "shell/MacPanelFocusFollower.h"

#include <QAbstractButton>

#include <optional>

class MacPushToTalk;

// The large "Stop and review" key shown while a capture records ("stopTalk"): it names the
// recipient and the time the microphone has been open. Every press and release goes to the talk
// controller as its stop input, which decides what it means; the key only filters the activation
// that follows a pointer click and follows the panel's focus request.
class MacTalkKey final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr const char* Identifier = "stopTalk";

    MacTalkKey(MacPushToTalk* talk, std::optional<SessionCard> recipient, QWidget* parent = nullptr);

    // The line under the title: "Microphone open · " and the recipient's title, or "Say who it’s for".
    QString subtitle() const;
    QString detail() const;
    // The recipient as the hint reads it: title and detail, or "Say who it’s for".
    QString valueText() const;
    // The elapsed time as minutes and seconds: 0:07, 1:05.
    static QString elapsedText(int seconds);
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    void activate();
    void followPanelFocus();
    void refreshEnvironment();

    MacPushToTalk* const m_talk;
    const std::optional<SessionCard> m_recipient;
    MacPanelFocusFollower m_focus;
    MacControlEnvironment m_environment;
    MacMonospacedDigits m_elapsedFont{QFont()};
    bool m_hovering = false;
};
