#pragma once

#include "design/MacPalette.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

// What a small icon draws: one of our symbols or asset images, in a square image centred in a
// square frame (both in points), tinted with a palette colour or, without one, in its own colours.
struct MacIconArt {
    enum class Source { symbol, asset };

    Source source = Source::symbol;
    QString name;
    qreal frameSide = 0;
    qreal imageSide = 0;
    std::optional<MacPaletteColour> tint;

    bool operator==(const MacIconArt&) const = default;

    // The art itself; empty when it does not exist.
    QIcon icon() const;
};

// A small painted icon whose art follows the UI scale and the appearance of its environment. The
// frame is its size; the image is drawn centred in it and may reach past it. Subclasses say what to
// draw at a scale.
class MacArtIcon : public QWidget {
    Q_OBJECT

public:
    const MacIconArt& art() const { return m_art; }
    // The image as drawn now (device pixels at the widget's ratio); null before the first refresh
    // or for art that does not exist.
    const QPixmap& image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    explicit MacArtIcon(QWidget* parent);
    // Starts following the environment; subclasses call it once they can answer artAt.
    void observeEnvironment();
    virtual MacIconArt artAt(double scale) const = 0;

    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void drawImage();

    MacIconArt m_art;
    QColor m_tint;
    QPixmap m_image;
};
