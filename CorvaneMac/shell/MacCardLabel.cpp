/*
 * Builds a card caption from the general text label by fixing its size, weight and ink and adding
 * letter spacing where the font is made.
 */
#include "shell/MacCardLabel.h"

namespace {

constexpr qreal CaptionPoints = 10;
constexpr qreal Tracking = 0.5;

}  // namespace

MacCardLabel::MacCardLabel(const QString& title, QWidget* parent)
    : MacTextLabel(title.toUpper(), CaptionPoints, QFont::DemiBold, MacPalette::inkSecondary, Sizing::scaled, parent)
{
    setAccessibleName(title);
    // A virtual call made while the base constructor runs reaches only the base fontFor, so the
    // font is built again here.
    refresh();  // the font's tracking is this class's own
}

QFont MacCardLabel::fontFor(qreal points) const
{
    QFont font = MacTextLabel::fontFor(points);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Tracking);
    return font;
}
