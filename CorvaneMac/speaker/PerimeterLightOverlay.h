#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class MacGlowVisualModel;
class PerimeterLight;

// The glow's sixteen pools drawn by a PerimeterLight round the inside of a rounded surface, shown
// while enabled and some pool is lit. It takes no clicks and screen readers pass over it.
class PerimeterLightOverlay final : public QWidget {
    Q_OBJECT

public:
    // visuals is observed, never owned.
    PerimeterLightOverlay(MacGlowVisualModel* visuals, bool enabled, qreal cornerRadius, QWidget* parent = nullptr);

    // The light shows now.
    bool isLit() const;
    // The light as painted; null while unlit.
    const QImage& light() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Hands the model's pools to the light and shows it only while lit.
    void refresh();

    QPointer<MacGlowVisualModel> m_visuals;
    const bool m_enabled;
    PerimeterLight* m_light;
};
