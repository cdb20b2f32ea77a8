#pragma once

#include <QObject>

#include <optional>

// The settings page's staged choices that Save applies: Open at login and automatic updates. They
// live outside the page, so that a page pushed on top of settings (phone pairing, say) and closed
// again leaves them staged. None means nothing is staged.
class MacSettingsEdits final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<bool>& loginEdit() const { return m_loginEdit; }
    void setLoginEdit(std::optional<bool> edit);
    const std::optional<bool>& updateAutoEdit() const { return m_updateAutoEdit; }
    void setUpdateAutoEdit(std::optional<bool> edit);

Q_SIGNALS:
    void changed();

private:
    std::optional<bool> m_loginEdit;
    std::optional<bool> m_updateAutoEdit;
};
