#pragma once

#include "design/MacAccentDot.h"

#include <QPointer>

class UpdateAvailability;

// A 6-point dot in the theme's accent ink while the update checker offers a newer release that
// the user did not put off with Later; otherwise it shows nothing. Screen readers read it as
// "Update available". The checker is observed, never owned.
class MacUpdateDot final : public MacAccentDot {
    Q_OBJECT

public:
    static constexpr int Side = 6;

    explicit MacUpdateDot(UpdateAvailability* updates, QWidget* parent = nullptr);

    bool showsDot() const;

private:
    void refresh();

    QPointer<UpdateAvailability> m_updates;
};
