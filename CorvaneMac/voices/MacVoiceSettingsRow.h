#pragma once

#include <QFont>
#include <QWidget>

class QHBoxLayout;

// The frame of one row of the voice settings' rows: content side by side, centred, in the row font,
// padded, with a least height; every length follows the UI scale.
class MacVoiceSettingsRow final : public QWidget {
    Q_OBJECT

public:
    // The least room between a row's texts and the control at its end, in points.
    static constexpr int LeastGap = 8;

    // The frame's lengths at a UI scale, in points.
    struct Metrics {
        qreal spacing = 6;
        qreal horizontalPadding = 11;
        qreal verticalPadding = 6;
        qreal minimumHeight = 36;
        // The callout style at scale 1, else the system font at 12 points scaled.
        QFont font;

        static Metrics at(double scale);
    };

    explicit MacVoiceSettingsRow(QWidget* parent = nullptr);

    QHBoxLayout* contentLayout() const { return m_layout; }
    const Metrics& metrics() const { return m_metrics; }

private:
    void refresh();

    QHBoxLayout* m_layout;
    Metrics m_metrics;
};
