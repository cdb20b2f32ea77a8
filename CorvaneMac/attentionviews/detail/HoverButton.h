#pragma once

#include <QAbstractButton>

// A button made of child views (texts, badges, symbols) that takes every click inside its
// rectangle and follows the pointer for its hover look. Its children never take the pointer;
// subclasses paint what lies behind them and say what the hover changes. A screen reader's action
// clicks it as the pointer does.
class HoverButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }

protected:
    // Called after the hover state changed.
    virtual void hoverChanged() {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
};
