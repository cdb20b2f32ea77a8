#include "settings/MacSettingsSection.h"

#include "design/LayoutMetrics.h"
#include "design/MacCard.h"
#include "design/MacEnvironment.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"

#include <QVBoxLayout>

namespace {

constexpr qreal Spacing = 6;

}  // namespace

MacSettingsSection::MacSettingsSection(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(new MacTextLabel(title, MacTextLabel::Font::headlineSemibold, MacPalette::ink))
    , m_card(new MacCard)
{
    m_title->setAccessibleDescription(localized("Heading"));
    m_card->addWidget(content);
    // The card is as tall as its content here, so it needs no top alignment, which would give
    // wrapped text its size hint's height instead of the height its width needs.
    m_card->contentLayout()->setAlignment(Qt::Alignment());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_title);
    column->addWidget(m_card);
    MacEnvironment::observe(this, [this, column] {
        column->setSpacing(LayoutMetrics::pixels(MacControlEnvironment::of(this).scaled(Spacing)));
    });
}
