#include "design/MacApplicationAppearance.h"

MacApplicationAppearance::MacApplicationAppearance(AppearanceSource& source, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_current(source.current())
{
    connect(&m_source, &AppearanceSource::changed, this, &MacApplicationAppearance::update);
}

void MacApplicationAppearance::setAppearance(MacAppearance appearance)
{
    m_appearance = appearance;
    update();
}

void MacApplicationAppearance::update()
{
    SystemAppearance next = m_source.current();
    if (m_appearance == MacAppearance::light)
        next.colourScheme = ColourScheme::light;
    else if (m_appearance == MacAppearance::dark)
        next.colourScheme = ColourScheme::dark;
    if (next == m_current)
        return;
    m_current = next;
    Q_EMIT currentChanged(m_current);
}
