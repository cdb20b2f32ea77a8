#pragma once

#include "voices/MacVoiceSettingsModel.h"

#include <QWidget>

class MacTextLabel;

// The note line of one field: the message of its newest unconfirmed issue in callout error ink,
// padded 10 by 4 points; hidden while the field has none. Follows the model's issues.
class MacFieldNote final : public QWidget {
    Q_OBJECT

public:
    MacFieldNote(MacVoiceSettingsModel* model, MacVoiceSettingsModel::Field field, QWidget* parent = nullptr);

    QString message() const;

private:
    void refresh();

    MacVoiceSettingsModel* const m_model;
    const MacVoiceSettingsModel::Field m_field;
    MacTextLabel* m_label;
};
