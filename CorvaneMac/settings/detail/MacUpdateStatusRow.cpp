/*
 * Shows one status line with a progress glyph, a dot or nothing in front of it. Both glyphs exist
 * from the start, and display only switches their visibility; a hidden one takes no room in the
 * layout, so the text moves to the left edge.
 */
#include "settings/detail/MacUpdateStatusRow.h"

#include "design/AccessibleFactory.h"
#include "design/MacAccentDot.h"
#include "design/MacEnvironment.h"
#include "design/MacProgressGlyph.h"
#include "design/MacTextLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int DotSide = 7;
constexpr int Spacing = 6;

}  // namespace

MacUpdateStatusRow::MacUpdateStatusRow(QWidget* parent)
    : QWidget(parent)
    , m_dotHolder(new QWidget)
    , m_progress(new MacProgressGlyph)
    , m_dot(new MacAccentDot(DotSide))
    , m_label(new MacTextLabel({}, MacTextLabel::Font::callout, MacPalette::inkSecondary))
{
    registerAccessibleInterface<MacUpdateStatusRow, CombinedAccessible>();
    m_label->wrapping();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing);
    // The dot's bottom edge sits just below the text's first baseline, as a bullet would.
    auto* dotColumn = new QVBoxLayout(m_dotHolder);
    dotColumn->setContentsMargins(0, 0, 0, 0);
    dotColumn->addWidget(m_dot);
    row->addWidget(m_progress, 0, Qt::AlignTop);
    row->addWidget(m_dotHolder, 0, Qt::AlignTop);
    row->addWidget(m_label, 1);
    m_progress->hide();
    m_dotHolder->hide();
    // The dot's place depends on the label's font metrics, so it is worked out again when the
    // environment changes.
    MacEnvironment::observe(this, [this] { placeDot(); });
}

// The dot's bottom edge lies one point below the text's first baseline, as a bullet's would.
void MacUpdateStatusRow::placeDot()
{
    // With no top margin and an ascent of 12, the dot starts at 12 + 1 - 7 = 6 and ends at 13. An
    // ascent of 5 would give -1, which is held at 0.
    const int baseline = m_label->contentsMargins().top() + QFontMetrics(m_label->font()).ascent();
    m_dotHolder->layout()->setContentsMargins(0, std::max(0, baseline + 1 - DotSide), 0, 0);
}

void MacUpdateStatusRow::display(Glyph glyph, const QString& text, const MacPaletteColour& colour)
{
    m_glyph = glyph;
    m_progress->setVisible(glyph == Glyph::progress);
    m_dotHolder->setVisible(glyph == Glyph::dot);
    placeDot();
    m_label->setText(text);
    m_label->setColour(colour);
    // The row is read as one element, so its name must follow the label's text.
    setAccessibleName(text);
}
