#include "design/MacCardLabel.h"

namespace {

constexpr qreal Points = 10;
constexpr qreal Tracking = 0.5;

}  // namespace

MacCardLabel::MacCardLabel(const QString& title, QWidget* parent)
    : MacTextLabel(title.toUpper(), Font::cardLabel, MacPalette::inkSecondary, parent)
    , m_title(title)
{
    sized(Points, QFont::DemiBold).tracked(Tracking);
    setAccessibleName(title);
}
