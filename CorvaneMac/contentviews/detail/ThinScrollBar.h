#pragma once

#include <QColor>

class QScrollBar;

// A scroll bar drawn as a thin rounded handle of one colour on nothing, for content on tinted or
// dark surfaces where the desktop's bar would stand out.
void styleThinScrollBar(QScrollBar* bar, const QColor& handle);

// The thickness of such a bar.
inline constexpr int ThinScrollBarThickness = 7;
