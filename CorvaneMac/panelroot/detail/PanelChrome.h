#pragma once

#include <QColor>
#include <QWidget>

// The 1-point separator line under the panel header; it keeps its place while hidden, since home's
// page runs up to the header.
class PanelHairline final : public QWidget {
    Q_OBJECT

public:
    explicit PanelHairline(QWidget* parent = nullptr);

    void setShown(bool shown);
    bool shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    bool m_shown = true;
};

// Dims the panel under a confirmation sheet: the scrim colour at 60 % in dark appearances and 40 %
// in light ones. Screen readers pass over it.
class PanelScrim final : public QWidget {
    Q_OBJECT

public:
    explicit PanelScrim(QWidget* parent = nullptr);

    const QColor& colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
