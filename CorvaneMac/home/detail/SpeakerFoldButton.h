#pragma once

#include "design/MacValueButton.h"

#include <QRectF>
#include <QVariantAnimation>

class MacProgressGlyph;

// The speaker section's button: the selected speaker's kind symbol and name (or, while the hub
// switches, the name of the device it switches to and a progress glyph) and a chevron that points
// down while the picker is open. Painted at the UI scale: symbol and name 12.5 points, chevron 9.5,
// 6 apart, padded by 8 across and at least 28 high.
class SpeakerFoldButton final : public MacValueButton {
    Q_OBJECT

public:
    // How the symbol is tinted: the theme's accent ink (ink without accent colours), ink, or the
    // secondary ink.
    enum class Tint { accent, ink, secondary };

    struct Face {
        QString symbol;
        Tint symbolTint = Tint::secondary;
        QString name;  // the switching name while switching
        bool open = false;
        bool switching = false;

        bool operator==(const Face&) const = default;
    };

    explicit SpeakerFoldButton(QWidget* parent = nullptr);

    const Face& shown() const { return m_shown; }
    // Animates the chevron unless `animate` is false.
    void present(const Face& face, bool animate);
    QColor symbolColour() const;
    QColor nameColour() const;
    MacProgressGlyph* progress() const { return m_progress; }
    qreal chevronAngle() const { return m_angle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts {
        QRectF symbol;
        QRectF name;
        QRectF glyph;
        QRectF chevron;
    };

    Parts parts() const;
    QColor colourOf(Tint tint) const;
    qreal scaled(qreal base) const;
    QFont nameFont() const;
    void placeProgress();

    Face m_shown;
    MacProgressGlyph* m_progress;
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};
