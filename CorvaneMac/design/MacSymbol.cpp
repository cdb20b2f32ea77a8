#include "design/MacSymbol.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Drawn large enough that every button size scales it down.
constexpr int RotatedSide = 96;

}  // namespace

// Outside the anonymous namespace: the resource's initialiser is declared where it is used.
static QString symbolPath(const QString& name)
{
    // The library is static: its resources are registered on first use.
    static const bool registered = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(registered);
    return u":/symbols/%1.svg"_s.arg(name);
}

QIcon macSymbol(const QString& name)
{
    const QString path = symbolPath(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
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
    const int pixels = int(std::ceil(side * ratio));
    QPixmap tinted = macSymbol(name).pixmap(QSize(pixels, pixels));
    if (tinted.isNull())
        return tinted;
    tinted.setDevicePixelRatio(1);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), colour);
    }
    tinted.setDevicePixelRatio(ratio);
    return tinted;
}
