#pragma once

#include "design/MacControlState.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MacPanelState;
class QHBoxLayout;
class QLabel;

// A page's problem notice: a symbol, the message as given (selectable) and optional action
// buttons at its end, on a rounded critical wash. While the panel is pinned it takes no clicks and
// is no interactive region, so clicks pass through the pinned panel. When the panel shows the
// notice's page (visible, no sheet), assistive technologies are told its text.
class MacPageNotice final : public QWidget {
    Q_OBJECT

public:
    // actions, when given, becomes a child of the notice.
    explicit MacPageNotice(const QString& text, QWidget* actions = nullptr, QWidget* parent = nullptr);

    QString text() const;
    QWidget* actions() const { return m_actions; }

    // The text while the panel shows this notice's page, is visible and shows no sheet; else none.
    std::optional<QString> announcement() const { return m_announcement; }

    // How strongly the wash is drawn on a surface: opaque when solid; on glass 0.55 plus 0.45 of
    // the glass opacity (capped at 1), just 0.55 for a negative or undefined opacity.
    static qreal washOpacity(const MacGlassLevel& glass);

Q_SIGNALS:
    // The announcement changed; a text is also announced to assistive technologies.
    void announcementChanged(const std::optional<QString>& announcement);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshEnvironment();
    void followPanel(MacPanelState* panel);
    void refreshPanel();
    void announce() const;

    QLabel* m_label;
    QWidget* m_symbol;
    QWidget* m_actions;
    QHBoxLayout* m_row;
    MacControlEnvironment m_environment;
    QPointer<MacPanelState> m_panel;
    std::optional<QString> m_announcement;
    bool m_shownOnce = false;
};
