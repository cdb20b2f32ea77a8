#pragma once

class QWidget;

// Qt draws a widget's graphics effect with a painter of its own on the device being painted. An
// effect that hands that painter straight to its widget (drawSource) keeps the device busy while
// the widget's children draw, so a child with an effect of its own finds no painter and is left
// out of the frame. Such an effect draws its widget through the source pixmap instead.
namespace MacEffectNesting {

// Whether a shown widget inside widget draws through an enabled graphics effect.
bool holdsEffects(const QWidget& widget);

}  // namespace MacEffectNesting
