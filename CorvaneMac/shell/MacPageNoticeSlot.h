#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacPageNotice;

// A place on a page for one notice: hidden and empty without a text, else a MacPageNotice of the
// text; a new text makes a new notice, the same text keeps it. Given a close action, the notice
// ends in a "Close" button that runs it.
class MacPageNoticeSlot final : public QWidget {
    Q_OBJECT

public:
    explicit MacPageNoticeSlot(std::function<void()> onClose = {}, QWidget* parent = nullptr);

    void setText(const std::optional<QString>& text);
    // The text of the notice shown; none while the slot is hidden.
    std::optional<QString> text() const;
    MacPageNotice* notice() const { return m_notice; }
    MacButton* closeButton() const { return m_close; }

private:
    std::function<void()> m_onClose;
    MacPageNotice* m_notice = nullptr;
    MacButton* m_close = nullptr;
};
