/*
 * Passes its parent to QObject and sets up nothing more.
 */
#include "settings/MacSoundSettingsModel.h"

MacSoundSettingsModel::MacSoundSettingsModel(QObject* parent)
    : QObject(parent)
{
}
