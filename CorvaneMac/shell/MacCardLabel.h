#pragma once

#include "design/MacTextLabel.h"

// The caption above a card or a group of rows: the title upper-cased, semibold, at caption size
// (10 points at the UI scale) with half a point between letters, in the secondary ink. Assistive
// technologies read the title as given.
class MacCardLabel final : public MacTextLabel {
    Q_OBJECT

public:
    // `title` is already localised.
    explicit MacCardLabel(const QString& title, QWidget* parent = nullptr);

protected:
    QFont fontFor(qreal points) const override;
};
