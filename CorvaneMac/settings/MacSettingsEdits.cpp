#include "settings/MacSettingsEdits.h"

namespace {

bool replace(std::optional<bool>& field, std::optional<bool> edit)
{
    if (field == edit)
        return false;
    field = edit;
    return true;
}

}  // namespace

void MacSettingsEdits::setLoginEdit(std::optional<bool> edit)
{
    if (replace(m_loginEdit, edit))
        Q_EMIT changed();
}

void MacSettingsEdits::setUpdateAutoEdit(std::optional<bool> edit)
{
    if (replace(m_updateAutoEdit, edit))
        Q_EMIT changed();
}
