#pragma once

#include <QColor>
#include <QWidget>

// The brand and machine icons of the home heading, read by screen readers as one element named
// by their tooltip.
class HeadingIconRow final : public QWidget {
    Q_OBJECT

public:
    explicit HeadingIconRow(QWidget* parent = nullptr);
};

// The small dot between the brand and the machine icon; screen readers pass over it.
class HeadingIconDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal Side = 3;
    static constexpr qreal Opacity = 0.65;

    explicit HeadingIconDot(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The crossed speaker after a muted status's label; screen readers pass over it.
class HeadingMutedSymbol final : public QWidget {
    Q_OBJECT

public:
    explicit HeadingMutedSymbol(QWidget* parent = nullptr);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
