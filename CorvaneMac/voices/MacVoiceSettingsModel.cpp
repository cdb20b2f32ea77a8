#include "voices/MacVoiceSettingsModel.h"

MacVoiceSettingsModel::MacVoiceSettingsModel(MacHubModel* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
{
}
