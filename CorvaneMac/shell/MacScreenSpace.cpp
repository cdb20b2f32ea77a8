#include "shell/MacScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The bottom edge of the primary screen in Qt's coordinates: y-up 0.
double primaryBottom()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect geometry = primary->geometry();
    return geometry.y() + geometry.height();
}

QList<QScreen*> screensPrimaryFirst()
{
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    return screens;
}

template <typename Geometry>
QList<QRectF> framesOf(Geometry geometry)
{
    QList<QRectF> frames;
    for (QScreen* screen : screensPrimaryFirst())
        frames.append(MacScreenSpace::toYUp(QRectF((screen->*geometry)())));
    return frames;
}

}  // namespace

namespace MacScreenSpace {

QRectF toYUp(const QRectF& yDown)
{
    return QRectF(yDown.x(), primaryBottom() - yDown.y() - yDown.height(), yDown.width(), yDown.height());
}

QRect toYDown(const QRectF& yUp)
{
    return toYUp(yUp).toRect();
}

QList<QRectF> visibleFrames()
{
    return framesOf(&QScreen::availableGeometry);
}

QList<QRectF> screenFrames()
{
    return framesOf(&QScreen::geometry);
}

}  // namespace MacScreenSpace
