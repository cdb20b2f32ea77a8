#include "speech/MacLocalSTTManager.h"

void MacLocalSTTManager::setLowResource(bool lowResource)
{
    m_lowResource = lowResource;
}

void MacLocalSTTManager::unload()
{
    setIsModelLoaded(false);
}

void MacLocalSTTManager::setIsModelLoaded(bool loaded)
{
    if (m_isModelLoaded == loaded)
        return;
    m_isModelLoaded = loaded;
    Q_EMIT isModelLoadedChanged(loaded);
}
