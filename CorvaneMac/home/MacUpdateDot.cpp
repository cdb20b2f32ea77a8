/*
 * Shows or hides an accent dot by whether the update checker offers a version, asking again at
 * each change of its status or later signal.
 */
#include "home/MacUpdateDot.h"

#include "platform/StringTable.h"
#include "update/UpdateAvailability.h"

using namespace Qt::StringLiterals;

MacUpdateDot::MacUpdateDot(UpdateAvailability* updates, QWidget* parent) : MacAccentDot(Side, parent), m_updates(updates)
{
    setObjectName(u"home-update-dot"_s);
    setAccessibleName(localized("Update available"));
    if (updates) {
        connect(updates, &UpdateAvailability::statusChanged, this, &MacUpdateDot::refresh);
        connect(updates, &UpdateAvailability::laterChanged, this, &MacUpdateDot::refresh);
    }
    // The signals tell only of changes, so the first state is read here.
    refresh();
}

bool MacUpdateDot::showsDot() const
{
    return m_updates && m_updates->offeredVersion().has_value();
}

void MacUpdateDot::refresh()
{
    setVisible(showsDot());
}
