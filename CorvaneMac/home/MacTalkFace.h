#pragma once

#include "design/MacControlState.h"
#include "shell/MacPanelFocusFollower.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "talk/MacTalkShortcutKey.h"

#include <QAbstractButton>

#include <optional>

class MacPushToTalk;
class MacTalkLabel;

// The round talk button of the home page: the persona's moving portrait, or a microphone glyph
// with portraits off. A tap starts or stops a capture and a press held records until the pointer
// is released: every press of the pointer goes to the talk controller as its primary input at
// once, the controller's own monitor delivers the release, and the click that follows counts
// only when no primary release is fresher than 0.3 s. Space and Return tap it. It follows the
// panel's focus requests and, disabled while focused, hands focus to the health control.
class MacTalkFace final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr const char* DefaultFocusID = "home-talk";
    // Where focus goes when a focused face becomes disabled.
    static constexpr const char* DisabledFocusID = "home-health";

    // What the view that places the face sets.
    struct Inputs {
        // The portrait is on screen; it may animate.
        bool portraitVisible = false;
        bool moving = false;
        // The portrait's side before the UI scale.
        qreal side = 80;
        // Why talking is not possible now; the placing view also disables the face meanwhile.
        std::optional<QString> unavailable;
        // Who a capture would go to, for the accessibility label.
        std::optional<QString> recipientName;
        QString focusID = QString::fromLatin1(DefaultFocusID);

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // talk must outlive the face.
    explicit MacTalkFace(MacPushToTalk& talk, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    void setInputs(const Inputs& inputs);

    // "Talk to …" for the recipient while talking is possible, else "Tap to talk".
    QString accessibleLabel() const;
    // The reason talking is not possible, or empty.
    QString accessibleValue() const;
    bool accessibilityFocused() const { return m_accessibilityFocused; }

    MacTalkLabel* label() const { return m_label; }
    // The animated portrait while the portrait shows.
    MacAnimatedPortraitView* portrait() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void nextCheckState() override {}

private:
    QWidget* makePortrait(QWidget* parent);
    // The microphone is open.
    bool isRecording() const;
    // What the portrait shows: the face's visibility and motion, and the talk controller's cue.
    MacAnimatedPortraitView::Inputs portraitInputs() const;
    // The pointer went down or moved: focus here, and a primary press with the release monitor.
    void pointerPress();
    // The button's action: a tap of the primary input, unless a primary release just happened.
    void activate();
    void refresh();
    void refreshLook();
    void followPanelFocus();
    // Asks the panel to focus the control of identifier.
    void askForFocus(const QString& identifier);

    MacPushToTalk& m_talk;
    Inputs m_inputs;
    MacTalkLabel* m_label;
    MacControlEnvironment m_environment;
    MacPanelFocusFollower m_focus;
    bool m_accessibilityFocused = false;
    // Keyboard focus went away because the face was being disabled.
    bool m_lostFocusToDisable = false;
};
