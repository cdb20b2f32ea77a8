#pragma once

#include <QPointer>
#include <QScrollArea>

#include <optional>

class MacPanelState;
class QGraphicsOpacityEffect;
class QVBoxLayout;

// The scrolling body of a panel page: its sections in a column, leading-aligned, 14 points apart
// and padded by 16, in a vertical scroll area that shows its scroll bar. With edge fades the top
// and bottom 10 points fade out over what scrolls beneath them. When the panel asks to focus a
// control (its focus id, once when the body is first shown and on every change), the body scrolls
// without animation so that the view carrying that id (its object name) sits in the middle; no id
// leaves the scroll position alone.
class MacPageBody final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr qreal Spacing = 14;
    static constexpr qreal Padding = 16;
    static constexpr qreal FadeLength = 10;

    explicit MacPageBody(bool edgeFades, QWidget* parent = nullptr);

    bool edgeFades() const { return m_edgeFades; }
    // The column the page puts its sections in.
    QVBoxLayout* column() const { return m_column; }
    void addSection(QWidget* section);
    // Scrolls the view named `id` to the middle, as far as the scroll range allows; says whether
    // such a view is in the body.
    bool centre(const QString& id);
    // Scrolls `area` so that `target`, a view inside its content, sits in the middle as far as the
    // scroll range allows.
    static void centreIn(QScrollArea& area, const QWidget& target);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPanel(MacPanelState* panel);
    void focusRequested(const std::optional<QString>& id);
    void placeFades();

    const bool m_edgeFades;
    QVBoxLayout* m_column;
    QGraphicsOpacityEffect* m_fades = nullptr;
    QPointer<MacPanelState> m_panel;
    bool m_shownOnce = false;
};
