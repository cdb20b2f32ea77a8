#include "shell/MacCardLabel.h"

namespace {

constexpr qreal TitlePoints = 11;

}  // namespace

MacCardLabel::MacCardLabel(const QString& title, QWidget* parent)
    : MacTextLabel(title, TitlePoints, QFont::DemiBold, MacPalette::inkSecondary, Sizing::scaled, parent)
{
}
