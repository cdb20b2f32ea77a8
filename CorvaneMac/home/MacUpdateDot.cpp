#include "home/MacUpdateDot.h"

#include "design/MacEnvironment.h"
#include "platform/StringTable.h"
#include "update/UpdateAvailability.h"

#include <QPainter>

using namespace Qt::StringLiterals;

MacUpdateDot::MacUpdateDot(UpdateAvailability* updates, QWidget* parent) : QWidget(parent), m_updates(updates)
{
    setObjectName(u"home-update-dot"_s);
    setFixedSize(Side, Side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (updates) {
        connect(updates, &UpdateAvailability::statusChanged, this, &MacUpdateDot::refresh);
        connect(updates, &UpdateAvailability::laterChanged, this, &MacUpdateDot::refresh);
    }
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        refresh();
    });
}

bool MacUpdateDot::showsDot() const
{
    return m_updates && m_updates->offeredVersion().has_value();
}

void MacUpdateDot::refresh()
{
    setAccessibleName(localized("Update available"));
    setVisible(showsDot());
    update();
}

void MacUpdateDot::paintEvent(QPaintEvent*)
{
    if (!showsDot())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_environment.colour(m_environment.theme.swatches.accentInk));
    painter.drawEllipse(QRectF(rect()));
}
