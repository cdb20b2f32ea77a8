#pragma once

#include "design/MacTextLabel.h"

// A section label of a page: the title in the panel's section-label style, 11 points semibold in
// the secondary ink, sized by the UI scale.
class MacCardLabel final : public MacTextLabel {
    Q_OBJECT

public:
    explicit MacCardLabel(const QString& title, QWidget* parent = nullptr);
};
