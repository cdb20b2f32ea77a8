#pragma once

#include <QColor>
#include <QWidget>

// A thematic break of a message: a 1 pt line across the width with 2 pt above and below.
class MacMarkdownRule final : public QWidget {
    Q_OBJECT

public:
    explicit MacMarkdownRule(QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    const QColor& colour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
