#pragma once

#include <QObject>

// Light or dark drawing.
enum class ColourScheme { light, dark };

// The desktop's appearance and accessibility settings, as far as the desktop states them.
struct SystemAppearance {
    ColourScheme colourScheme = ColourScheme::light;
    bool increasedContrast = false;
    bool reduceMotion = false;
    // No desktop setting maps to this yet; kept so that views follow the same rule once one does.
    bool reduceTransparency = false;

    friend bool operator==(const SystemAppearance&, const SystemAppearance&) = default;
};

// Where the desktop's appearance comes from. current() never blocks; changed() fires after the
// value that current() gives has changed.
class AppearanceSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SystemAppearance current() const = 0;

Q_SIGNALS:
    void changed();
};
