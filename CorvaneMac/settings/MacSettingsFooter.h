#pragma once

#include <QWidget>

class MacButton;
class MacPanelFooter;
class MacSymbolLabel;

// The settings page's footer: the "Saved" badge, then Cancel (or Done) and Save. It shows what the
// page tells it and reports presses; it decides nothing.
class MacSettingsFooter final : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool badge = false;
        bool unsavedEdits = false;
        bool saving = false;
        bool canSave = false;
    };

    explicit MacSettingsFooter(QWidget* parent = nullptr);

    void present(const State& state);
    MacSymbolLabel* badge() const { return m_badge; }
    MacButton* closeButton() const { return m_close; }
    MacButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void closeClicked();
    void saveClicked();

private:
    MacPanelFooter* m_bar;
    MacSymbolLabel* m_badge;
    MacButton* m_close;
    MacButton* m_save;
};
