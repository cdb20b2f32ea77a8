#pragma once

#include <QWidget>

// A 1-point line in the separator colour between rows.
class MacRowDivider final : public QWidget {
    Q_OBJECT

public:
    explicit MacRowDivider(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
