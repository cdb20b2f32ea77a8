#pragma once

#include "home/MacSpeakerOrder.h"
#include "hub/HubState.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class MacAppearancePreferences;
class MacHubModel;
class MacPanelState;
class OutputFoldButton;
class OutputRow;
class OutputRowGroup;
class QScrollArea;
class QVBoxLayout;

// The rows of the speaker picker: one per device the hub knows (and one for a selected speaker it
// no longer lists), folded to the short list of at most three until the user asks for every
// device, in an order that keeps rows where the user saw them. The list of rows takes keyboard
// focus itself: Up and Down move a ring over the rows (no wrapping) and Space or Return choose the
// ringed row. Choosing an online device closes the picker and asks the hub model to switch to it
// while the pairing holds. Rows are widgets keyed by device id ("speaker-" + id); expanded, they
// scroll in at most 220 points. The hub model is observed, never owned; the panel state and the
// appearance settings come from the environment.
class MacOutputRows final : public QWidget {
    Q_OBJECT

public:
    static constexpr int ExpandedMaximumHeight = 220;

    // Called after a speaker was chosen: true when the choice came from the keyboard or keyboard
    // focus was in the list.
    using CollapseHandler = std::function<void(bool fromKeyboard)>;

    MacOutputRows(MacHubModel* hub, CollapseHandler onCollapse, QWidget* parent = nullptr);

    // The state's device ids in the hub's order, then its selected speaker when no device has it.
    static QStringList knownIDs(const HubState& state);
    // The status of a row: "Selected", else "Unavailable", "Status unknown", "Online" or "Offline".
    static QString status(const Device* device, bool selected);

    // The state the rows show: the hub model's latest one.
    const std::optional<HubState>& state() const { return m_state; }
    QStringList knownIDs() const;
    // The full order while expanded, the short list otherwise.
    QStringList visibleIDs() const;
    // How many known devices the short list leaves out.
    int hiddenCount() const;
    const MacSpeakerOrder& order() const { return m_order; }
    const std::optional<QString>& keyboardRow() const { return m_keyboardRow; }
    bool groupFocused() const { return m_groupFocused; }

    // Chooses a speaker; does nothing without a pairing, while a skip or a switch runs, or for a
    // device that is unknown or not online.
    void choose(const QString& id, bool fromKeyboard);
    // The list's keys: Up, Down, Space and Return; answers whether the key was handled.
    bool handleKey(int key);
    // Shows every device, or folds back to the short list, made afresh, keeping focus on the
    // button.
    void toggleExpanded();

    OutputRow* row(const QString& id) const { return m_rows.value(id); }
    QWidget* group() const;
    OutputFoldButton* foldButton() const { return m_fold; }
    QScrollArea* scroller() const { return m_scroller; }

private:
    struct OrderInputs {
        QStringList known;
        QString speaker;
        std::optional<QString> thisComputer;

        bool operator==(const OrderInputs&) const = default;
    };

    OrderInputs orderInputs() const;
    void followEnvironment();
    void followPanel(MacPanelState* panel);
    void stateChanged();
    void updateOrder(bool reset);
    void pageChanged();
    void setGroupFocused(bool focused);
    void setKeyboardRow(const std::optional<QString>& id);
    void refresh();
    void refreshRow(OutputRow& row, const QString& id) const;
    OutputRow* rowFor(const QString& id);
    void placeRows(const QStringList& visible);
    bool expanded() const;

    MacHubModel* const m_hub;
    CollapseHandler m_onCollapse;
    QPointer<MacPanelState> m_panel;
    QPointer<MacAppearancePreferences> m_appearance;
    std::optional<HubState> m_state;
    MacSpeakerOrder m_order;
    std::optional<OrderInputs> m_orderInputs;
    std::optional<QString> m_keyboardRow;
    bool m_groupFocused = false;
    bool m_onHome = false;

    OutputRowGroup* m_group;
    QVBoxLayout* m_rowLayout;
    QScrollArea* m_scroller;
    OutputFoldButton* m_fold;
    QHash<QString, OutputRow*> m_rows;
};
