#pragma once

#include "design/MacTextLabel.h"

// The small caption above a card or a group of rows: the title in upper case, semibold, 10 points at
// the UI scale with half a point between letters, in the secondary ink. Assistive technologies read
// the title as given.
class MacCardLabel final : public MacTextLabel {
    Q_OBJECT

public:
    // `title` is already localised.
    explicit MacCardLabel(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }

private:
    QString m_title;
};
