#pragma once

#include <QColor>
#include <QScrollArea>

#include <optional>

// A scroll area that scrolls sideways only, as tall as its content plus the scroll bar while the
// content is wider than the area. Its bar takes the scheme's ink, or the ink it is given; vertical
// wheel turns go on to whatever scrolls the page around it. The content keeps its own size: tell the
// scroller when it changes.
class SidewaysScroller final : public QScrollArea {
    Q_OBJECT

public:
    SidewaysScroller(QWidget* content, QWidget* parent = nullptr);

    // The ink of the surface the scroller lies on, where it keeps its own whatever the scheme.
    void setBarInk(const std::optional<QColor>& ink);
    // The content's size hint changed.
    void contentResized();
    // Whether the content is wider than an area of this width.
    bool scrollsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
