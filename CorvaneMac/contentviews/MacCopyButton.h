#pragma once

#include "design/MacButton.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

// A plain button that copies something: a document symbol and "Copy", or a check mark and
// "Copied" while its owner shows that a copy was made. Its owner gives it its look and its
// accessible name.
class MacCopyButton final : public MacButton {
    Q_OBJECT

public:
    struct Look {
        qreal symbolPoints = 10;  // the symbols are drawn the size of a font of this size
        QFont font;               // of the text
        qreal spacing = 4;        // between symbol and text
        qreal horizontalPadding = 0;
        qreal verticalPadding = 0;
        qreal minimumHeight = 0;
        qreal cornerRadius = 0;
        QColor fill;
        QColor label;        // symbol and text
        QColor copiedLabel;  // the same while copied
    };

    explicit MacCopyButton(QWidget* parent = nullptr);

    void setLook(const Look& look);
    void setCopied(bool copied);
    bool isCopied() const { return m_copied; }
    QString symbolName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacButtonFace faceFor() const;
    qreal symbolSide() const;
    // The symbol in the label colour, drawn again only when it or its colour or size changed.
    const QPixmap& tintedSymbol(const QColor& colour, qreal side) const;

    Look m_look;
    bool m_copied = false;
    mutable QPixmap m_symbol;
    mutable QString m_symbolName;
    mutable QColor m_symbolColour;
    mutable qreal m_symbolSide = 0;
};
