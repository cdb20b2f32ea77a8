#pragma once

#include "design/MacControlState.h"

#include <QWidget>

// A row that assistive technologies read as one element, by its accessible name.
class CombinedRow final : public QWidget {
    Q_OBJECT

public:
    explicit CombinedRow(const QString& name, QWidget* parent = nullptr);
};

// A line of key names in monospaced text of a given size, in tertiary ink; decorative, so screen
// readers pass over it.
class KeyHint final : public QWidget {
    Q_OBJECT

public:
    explicit KeyHint(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setPoints(qreal points);
    qreal points() const { return m_points; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const { return macMonospacedFont(m_points, QFont::Normal); }

    QString m_text;
    qreal m_points = 10;
    MacControlEnvironment m_environment;
};
