#pragma once

#include "design/MacControlState.h"

#include <QVariantAnimation>
#include <QWidget>

#include <array>

class MacTextLabel;

// A running capture: an eight-bar level meter, "Listening…" or "Adding to draft…", and the live
// partial transcript under it. Shows only the values it is given; the compact form is the thread
// views' smaller one. For assistive technologies it is one element naming its two texts.
class MacVoiceLiveCaptureCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<double, 8> MeterWeights{0.42, 0.74, 1.0, 0.86, 0.58, 0.92, 0.68, 0.38};

    explicit MacVoiceLiveCaptureCard(bool compact, QWidget* parent = nullptr);

    void setLevel(double level);
    void setPartial(const QString& partial);
    void setContinuing(bool continuing);

    double level() const { return m_level; }
    QString statusText() const;
    QString partialText() const;
    // The height of a bar of `weight` at `level`, in points at scale 1.
    static double meterBarHeight(double weight, double level, bool compact);
    // The heights the meter draws now (mid-animation ones included).
    std::array<double, 8> shownBarHeights() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();
    void refreshAccessibility();

    const bool m_compact;
    double m_level = 0;
    double m_shownLevel = 0;
    bool m_continuing = false;
    QWidget* m_meter;
    MacTextLabel* m_status;
    MacTextLabel* m_partial;
    QVariantAnimation m_levelMotion;
    MacControlEnvironment m_environment;
};
