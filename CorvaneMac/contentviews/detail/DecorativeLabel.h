#pragma once

#include <QLabel>

// A label whose text screen readers already get from the view around it (a message read as one
// element), so they pass over it.
class DecorativeLabel final : public QLabel {
    Q_OBJECT

public:
    explicit DecorativeLabel(QWidget* parent = nullptr);
};
