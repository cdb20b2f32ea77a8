#include "design/MacSymbol.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Drawn large enough that every button size scales it down.
constexpr int RotatedSide = 96;

}  // namespace

// Outside the anonymous namespace: the resource's initialiser is declared where it is used.
static QIcon artIcon(const QString& folder, const QString& name)
{
    // The library is static: its resources are registered on first use.
    static const bool registered = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(registered);
    const QString path = u":/%1/%2.svg"_s.arg(folder, name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon macSymbol(const QString& name)
{
    return artIcon(u"symbols"_s, name);
}

QIcon macAsset(const QString& name)
{
    return artIcon(u"assets"_s, name);
}

QIcon macSymbolRotated(const QString& name, qreal degrees)
{
    const QIcon icon = macSymbol(name);
    if (icon.isNull())
        return icon;
    QPixmap turned(RotatedSide, RotatedSide);
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(RotatedSide / 2.0, RotatedSide / 2.0);
    painter.rotate(degrees);
    painter.translate(-RotatedSide / 2.0, -RotatedSide / 2.0);
    icon.paint(&painter, QRect(0, 0, RotatedSide, RotatedSide));
    painter.end();
    return QIcon(turned);
}

QPixmap macTintedSymbol(const QString& name, const QColor& colour, qreal side, qreal ratio)
{
    // Views draw the same few symbols in the same few colours over and over: each is drawn once.
    const QString key = u"symbol:%1:%2:%3:%4"_s.arg(name).arg(colour.rgba()).arg(side).arg(ratio);
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = macIconPixmap(macSymbol(name), side, ratio, colour);
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QPixmap macIconPixmap(const QIcon& icon, qreal side, qreal ratio, const std::optional<QColor>& tint)
{
    const int pixels = int(std::ceil(side * ratio));
    QPixmap drawn = icon.pixmap(QSize(pixels, pixels), 1.0);
    if (drawn.isNull())
        return drawn;
    drawn.setDevicePixelRatio(1);
    if (tint) {
        QPainter painter(&drawn);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(drawn.rect(), *tint);
    }
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}
