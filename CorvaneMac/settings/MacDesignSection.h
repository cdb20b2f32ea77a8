#pragma once

#include "design/MacAppearancePreferences.h"

#include <QSizeF>
#include <QWidget>

class KeyHint;
class MacButton;
class MacDisclosureFlag;
class MacDisclosureHeader;
class MacGradientSlider;
class MacSegmented;
class MacSwitch;
class QHBoxLayout;

// The settings page's Design section: a header that folds it, over a card of the appearance
// controls (glass theme, opacity, layout, window scale with its zoom buttons, portrait switches,
// theme colour, accent colours, low resource mode). Every control writes straight into the
// appearance preferences and shows their published value; nothing waits for Save. Choosing the
// pill strip also folds the panel into it, through the panel the environment provides.
class MacDesignSection final : public QWidget {
    Q_OBJECT

public:
    // The sizes of the zoom row at a UI scale, each snapped as scaled sizes are.
    struct WindowScaleMetrics {
        qreal spacing = 6;
        qreal iconPoints = 11;
        QSizeF iconFrame{24, 22};
        qreal hintPoints = 10;
        qreal resetPoints = 12;

        static WindowScaleMetrics at(double scale);
    };

    // showsDesign: whether the card starts shown.
    MacDesignSection(MacAppearancePreferences* appearance, bool showsDesign, QWidget* parent = nullptr);

    MacDisclosureHeader* header() const { return m_header; }
    MacDisclosureFlag* showsDesign() const { return m_showsDesign; }
    QWidget* card() const { return m_card; }
    // The zoom buttons and the hint of their keys.
    QWidget* windowScaleRow() const { return m_windowScaleRow; }
    MacButton* zoomOutButton() const { return m_zoomOut; }
    MacButton* resetButton() const { return m_reset; }
    MacButton* zoomInButton() const { return m_zoomIn; }
    KeyHint* keyHint() const { return m_hint; }
    const WindowScaleMetrics& windowScaleMetrics() const { return m_metrics; }

    // The scale slider's value snapped to the nearest multiple of 5, halves away from zero.
    static int snappedScale(int percent);
    // The zoom row's tooltips and key hint, naming the keys as this desktop writes them.
    static QString zoomOutHelp();
    static QString actualSizeHelp();
    static QString zoomInHelp();
    static QString keyHintText();

private:
    QWidget* buildCard();
    QWidget* buildWindowScaleRow();
    MacSwitch* flagSwitch(const char* title, const QString& identifier, MacAppearanceFlag flag);
    void refresh();
    void refreshColours();
    void refreshMetrics();

    MacAppearancePreferences* const m_appearance;
    MacDisclosureFlag* const m_showsDesign;
    MacDisclosureHeader* m_header;
    QWidget* m_card = nullptr;
    MacGradientSlider* m_backdrop = nullptr;
    MacSegmented* m_layout = nullptr;
    MacGradientSlider* m_scale = nullptr;
    QWidget* m_windowScaleRow = nullptr;
    QHBoxLayout* m_windowScaleLayout = nullptr;
    MacButton* m_zoomOut = nullptr;
    MacButton* m_reset = nullptr;
    MacButton* m_zoomIn = nullptr;
    KeyHint* m_hint = nullptr;
    QList<QPair<MacSwitch*, MacAppearanceFlag>> m_switches;
    WindowScaleMetrics m_metrics;
};
