#pragma once

#include "design/MacAppearance.h"
#include "platform/AppearanceSource.h"

#include <QObject>

// The appearance the application draws in: the desktop's settings, with the colour scheme forced to
// light or dark when the application's appearance says so. Main thread only.
class MacApplicationAppearance final : public QObject {
    Q_OBJECT

public:
    explicit MacApplicationAppearance(AppearanceSource& source, QObject* parent = nullptr);

    SystemAppearance current() const { return m_current; }
    MacAppearance appearance() const { return m_appearance; }
    // system follows the desktop's colour scheme; light and dark override it.
    void setAppearance(MacAppearance appearance);

Q_SIGNALS:
    // After current() changed.
    void currentChanged(const SystemAppearance& current);

private:
    void update();

    AppearanceSource& m_source;
    MacAppearance m_appearance = MacAppearance::system;
    SystemAppearance m_current;
};
