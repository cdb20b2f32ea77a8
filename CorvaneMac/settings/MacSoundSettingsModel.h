#pragma once

#include <QObject>

// The background-sound settings behind the settings page, over the default sound store. The store,
// the tap helper's state and the preview are not built yet.
class MacSoundSettingsModel final : public QObject {
    Q_OBJECT

public:
    explicit MacSoundSettingsModel(QObject* parent = nullptr);
};
