#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

// Our own icons, keyed by the symbol name the views use ("pin.fill", "chevron.backward", ...).
// They are drawn in one colour; buttons tint them with their label colour. An unknown name gives an
// empty icon.
QIcon macSymbol(const QString& name);
// The same icon turned by `degrees` around its centre.
QIcon macSymbolRotated(const QString& name, qreal degrees);
// The icon drawn in `colour` on a square of `side` points for a screen of `ratio` device pixels per
// point.
QPixmap macTintedSymbol(const QString& name, const QColor& colour, qreal side, qreal ratio);

// Our own images by asset name ("BrandClaude", "DeviceLinux", ...): full-colour images, and template
// images drawn in one colour for the views to tint. An unknown name gives an empty icon.
QIcon macAsset(const QString& name);
// An icon drawn on a square of `side` points for a screen of `ratio` device pixels per point, in
// `tint` when one is given, else in its own colours. Null for an empty icon.
QPixmap macIconPixmap(const QIcon& icon, qreal side, qreal ratio, const std::optional<QColor>& tint);
