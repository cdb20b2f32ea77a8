#pragma once

#include <QRegion>

class BlurBehind;
class QWidget;

// The frosted glass behind a panel: asks the compositor to blur the window behind host's rounded
// rectangle. Where the compositor offers no blur it does nothing and the tint above it stands
// alone. The compositor's blur has no strength of its own, so alpha is kept for the views but not
// drawn.
class MacGlassFrost final {
public:
    MacGlassFrost(BlurBehind& blurBehind, QWidget& host);
    ~MacGlassFrost();
    MacGlassFrost(const MacGlassFrost&) = delete;
    MacGlassFrost& operator=(const MacGlassFrost&) = delete;

    // Shows the frost. The alpha changes only by more than 0.001; the blurred region follows the
    // corner radius and host's place in its window, and is handed on only when it changed.
    void show(double alpha, qreal cornerRadius);
    // Removes the blur.
    void hide();

    bool isShown() const { return m_shown; }
    double alpha() const { return m_alpha; }
    qreal cornerRadius() const { return m_cornerRadius; }

private:
    void applyRegion(const QRegion& region);

    BlurBehind& m_blurBehind;
    QWidget& m_host;
    bool m_shown = false;
    double m_alpha = 0;
    qreal m_cornerRadius = -1;
    QRegion m_region;
};
