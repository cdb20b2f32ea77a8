#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class MacButton;
class MacSelfUpdateControls;
class MacSelfUpdater;
class MacSwitch;
class MacTextLabel;
class MacUpdateStatusRow;
class UpdateAvailability;

// The update block of the settings page's About section: the installed version, the check's
// status, an available release with the self-update controls (when a self-updater is at hand and
// the release has a package), Release Notes, "Update…" and Later, Check Now, the Check
// automatically switch and what the check sends. It keeps nothing of its own: it follows the
// update checker in place, and the automatic-check choice it stages lives in the page, which saves
// it. Hidden while a check runs, it cancels the check.
class MacUpdateSection final : public QWidget {
    Q_OBJECT

public:
    // The page's staged automatic-check choice: none when nothing is staged.
    struct AutomaticEdit {
        std::function<std::optional<bool>()> get;
        std::function<void(std::optional<bool>)> set;
    };

    // `installer`: the self-updater, when the page has one. `open` opens an address for the user.
    MacUpdateSection(UpdateAvailability* updates, MacSelfUpdater* installer, AutomaticEdit automaticEdit,
                     std::function<void(const QUrl&)> open, QWidget* parent = nullptr);

    // A release with a package is available to this platform and a self-updater is at hand.
    bool showsSelfUpdateControls() const;
    void openDownloadsPage() const;
    // The Check automatically switch: the staged choice, else the saved one. Setting it stages the
    // value, or clears the stage when the value is the saved one.
    bool automaticIsOn() const;
    void setAutomaticIsOn(bool on);
    void cancelCheckOnDisappear();

    // Shows the checker's state again; the page calls it after saving the staged choice.
    void refresh();

    MacTextLabel* installedLine() const { return m_installed; }
    MacUpdateStatusRow* statusRow() const { return m_status; }
    QWidget* availableBlock() const { return m_available; }
    // None without a self-updater.
    MacSelfUpdateControls* selfUpdateControls() const { return m_controls; }
    MacButton* notesButton() const { return m_notes; }
    MacButton* installButton() const { return m_install; }
    MacButton* laterButton() const { return m_later; }
    MacButton* checkButton() const { return m_check; }
    MacSwitch* automaticSwitch() const { return m_automatic; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildAvailableBlock();

    QPointer<UpdateAvailability> m_updates;
    QPointer<MacSelfUpdater> m_installer;
    AutomaticEdit m_automaticEdit;
    std::function<void(const QUrl&)> m_open;
    MacTextLabel* m_installed;
    MacUpdateStatusRow* m_status;
    QWidget* m_available = nullptr;
    MacSelfUpdateControls* m_controls = nullptr;
    MacButton* m_notes = nullptr;
    MacButton* m_install = nullptr;
    MacButton* m_later = nullptr;
    MacButton* m_check;
    MacSwitch* m_automatic;
};
