#pragma once

#include "design/MacButton.h"

#include <optional>

// The body of a default-voice row: the voice's texts stacked at the leading edge, padded 11 by 7
// points, and the checkmark of the default voice at the trailing edge. As a button it chooses the
// voice and shows the pointing hand while enabled; made still, it is text that takes no click.
class VoiceRowBody final : public MacButton {
    Q_OBJECT

public:
    struct Texts {
        QString name;
        std::optional<QString> accent;
        std::optional<QString> badge;
        std::optional<QString> failure;
        bool checkmark = false;

        bool operator==(const Texts&) const = default;
    };

    explicit VoiceRowBody(QWidget* parent = nullptr);

    void setTexts(const Texts& texts);
    const Texts& texts() const { return m_texts; }
    void setInteractive(bool interactive, bool enabled);
    bool isInteractive() const { return m_interactive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal textHeight() const;

    Texts m_texts;
    bool m_interactive = true;
};
