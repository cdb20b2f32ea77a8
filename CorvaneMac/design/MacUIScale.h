#pragma once

// Sizes that follow the user's UI scale (the environment value under MacUIScaleKey, 1.0 when nothing
// above a view provides it). A view passes each of its scaled base sizes through scaledSize().

// The base size itself when the scale lies within 0.0001 of 1; otherwise base × scale snapped to the
// nearest half point, halves away from zero.
double scaledSize(double base, double scale);
