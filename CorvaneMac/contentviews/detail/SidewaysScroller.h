#pragma once

#include <QScrollArea>

// A scroll area that scrolls sideways only, as tall as its content plus the scroll bar while the
// content is wider than the area. Its bar is thin and drawn in the given colour; vertical wheel
// turns go on to whatever scrolls the page around it. The content keeps its own size: tell the
// scroller when it changes.
class SidewaysScroller final : public QScrollArea {
    Q_OBJECT

public:
    SidewaysScroller(QWidget* content, QWidget* parent = nullptr);

    void setBarColour(const QColor& colour);
    // The content's size hint changed.
    void contentResized();
    // Whether the content is wider than an area of this width.
    bool scrollsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
