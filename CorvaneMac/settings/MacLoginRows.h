#pragma once

#include "platform/AutostartEntry.h"

#include <QWidget>

#include <optional>

class MacSettingsEdits;
class MacSwitch;
class MacTextLabel;

// The rows of the settings page's "Start with the computer" section: the Open at login switch (or,
// where the program cannot be started at sign-in, a row that says it is unavailable) and the
// detail of the autostart entry's status. The switch stages the choice in the page's edits; Save
// applies it through applyLoginEdit(). The status is read when the rows are made, when the
// application becomes active and after every applied choice.
class MacLoginRows final : public QWidget {
    Q_OBJECT

public:
    using Status = AutostartEntry::Status;

    MacLoginRows(AutostartEntry& entry, MacSettingsEdits* edits, QWidget* parent = nullptr);

    Status loginStatus() const { return m_status; }
    // Whether the entry is on as last read.
    bool loginIsOn() const;
    // The detail of `status`.
    static QString loginStatusText(Status status);
    QString loginDetail() const { return loginStatusText(m_status); }
    void refreshLoginStatus();
    // Save's first step: registers or unregisters the staged choice. Gives the failure text for the
    // page's issue line when the change did not take; the choice then stays staged for the next
    // Save. None when nothing was staged or the change took.
    std::optional<QString> applyLoginEdit();

    // None while the program cannot start at sign-in.
    MacSwitch* loginSwitch() const { return m_switch; }
    QWidget* unavailableRow() const { return m_unavailable; }
    MacTextLabel* detail() const { return m_detail; }

private:
    void refresh();
    void stage(bool on);

    AutostartEntry& m_entry;
    MacSettingsEdits* const m_edits;
    Status m_status = Status::notRegistered;
    MacSwitch* m_switch;
    QWidget* m_unavailable;
    MacTextLabel* m_detail;
};
