#pragma once

#include "design/MacControlState.h"

#include <QAbstractButton>
#include <QObject>

#include <optional>

// A disclosure's open flag, owned by the page that hosts the disclosure and bound to its header.
class MacDisclosureFlag final : public QObject {
    Q_OBJECT

public:
    explicit MacDisclosureFlag(bool open = false, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    // Announced on change only.
    void setOpen(bool open);
    void toggle() { setOpen(!m_open); }

Q_SIGNALS:
    void openChanged(bool open);

private:
    bool m_open;
};

// The button that opens and closes a disclosure of the voice settings: a chevron that turns a
// quarter while open, the title in semibold body text and, when given, a subtitle under it. A
// click flips the bound flag. It reads as a button named by its title, with the value "Expanded"
// or "Collapsed".
class MacDisclosureHeader final : public QAbstractButton {
    Q_OBJECT

public:
    // identifier: the object name that tests and the page find it by.
    MacDisclosureHeader(const QString& title, MacDisclosureFlag* flag, const QString& identifier,
                        QWidget* parent = nullptr);

    void setSubtitle(const std::optional<QString>& subtitle);
    const std::optional<QString>& subtitle() const { return m_subtitle; }
    MacDisclosureFlag* flag() const { return m_flag; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshFlag();

    MacDisclosureFlag* const m_flag;
    std::optional<QString> m_subtitle;
    MacControlEnvironment m_environment;
};
