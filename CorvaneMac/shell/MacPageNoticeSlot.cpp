#include "shell/MacPageNoticeSlot.h"

#include "design/MacButton.h"
#include "design/MacSecondaryButtonStyle.h"
#include "platform/StringTable.h"
#include "shell/MacPageNotice.h"

#include <QVBoxLayout>

MacPageNoticeSlot::MacPageNoticeSlot(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_onClose(std::move(onClose))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void MacPageNoticeSlot::setText(const std::optional<QString>& text)
{
    if (m_notice && text && m_notice->text() == *text)
        return;
    delete m_notice;
    m_notice = nullptr;
    m_close = nullptr;
    if (text) {
        if (m_onClose) {
            m_close = new MacButton(localized("Close"), MacSecondaryButtonStyle{});
            connect(m_close, &MacButton::clicked, this, [this] { m_onClose(); });
        }
        m_notice = new MacPageNotice(*text, m_close);
        layout()->addWidget(m_notice);
    }
    setVisible(text.has_value());
}

std::optional<QString> MacPageNoticeSlot::text() const
{
    return m_notice && !isHidden() ? std::optional(m_notice->text()) : std::nullopt;
}
