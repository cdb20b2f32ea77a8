#pragma once

#include <QFont>

// The text styles of the voice settings, at their fixed sizes: body 13, callout 12 and caption 10
// points.
namespace VoiceTextStyles {

inline constexpr qreal BodyPoints = 13;
inline constexpr qreal CalloutPoints = 12;
inline constexpr qreal CaptionPoints = 10;

QFont bodySemibold();
QFont callout();
QFont caption();

}  // namespace VoiceTextStyles
