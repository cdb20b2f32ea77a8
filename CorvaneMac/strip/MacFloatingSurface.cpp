/*
 * Keeps one content widget and a glass backdrop at the surface's full size. The backdrop starts as
 * the surface's own child; setContent moves it into the content, below its other children.
 */
#include "strip/MacFloatingSurface.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelBackdrop.h"
#include "shell/MacStripSurface.h"

using namespace Qt::StringLiterals;

MacFloatingSurface::MacFloatingSurface(QWidget* parent) : QWidget(parent), m_backdrop(new MacPanelBackdrop(nullptr, this))
{
    setObjectName(u"floating-surface"_s);
    m_backdrop->setCornerRadius(MacStripSurface::CornerRadius);
    MacEnvironment::observe(m_backdrop, [this] { m_backdrop->setLevel(MacEnvironment::value<MacGlassKey>(m_backdrop)); });
}

void MacFloatingSurface::setContent(QWidget* content)
{
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(rect());
    m_backdrop->setParent(content);
    m_backdrop->setGeometry(content->rect());
    m_backdrop->lower();
    // Qt hides a widget when its parent changes, so the glass and the content must both be shown
    // again.
    m_backdrop->show();
    content->show();
}

void MacFloatingSurface::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
    m_backdrop->setGeometry(rect());
}
