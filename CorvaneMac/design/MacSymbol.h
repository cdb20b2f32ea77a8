#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Our own icons, keyed by the symbol name the views use ("pin.fill", "chevron.backward", ...).
// They are drawn in one colour; buttons tint them with their label colour. An unknown name gives an
// empty icon.
QIcon macSymbol(const QString& name);
// The same icon turned by `degrees` around its centre.
QIcon macSymbolRotated(const QString& name, qreal degrees);
// The icon drawn in `colour` on a square of `side` points for a screen of `ratio` device pixels per
// point.
QPixmap macTintedSymbol(const QString& name, const QColor& colour, qreal side, qreal ratio);
