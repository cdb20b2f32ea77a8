#pragma once

#include <QTextEdit>

// A read-only text that can be selected, wrapped at the width it is given (inside long words too)
// and shown whole while it fits `maximumTextHeight`; a taller text scrolls inside exactly that
// height. Its font, colour and background are its owner's to set; it draws no frame of its own.
class BoundedTextBox final : public QTextEdit {
    Q_OBJECT

public:
    explicit BoundedTextBox(qreal maximumTextHeight, QWidget* parent = nullptr);

    // Replaces the text (as plain text) when it differs.
    void setShownText(const QString& text);
    // The text needs more than the bound at the current width.
    bool scrolls() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height the whole text takes at `width`.
    qreal textHeight(int width) const;

    const qreal m_maximum;
};
