#pragma once

#include "design/MacControlState.h"

#include <QList>
#include <QWidget>

#include <memory>

class MacNewThreadModel;
class MacPicker;
class QVBoxLayout;

// The new-thread form's destination box: a rounded group of rows, each a symbol, a title and a
// menu: Machine (only with two machines or more; its menu is "new-thread-machine"), Project,
// Agent and Model, hairlines between them. Menu items carry the records' names as labels and
// their tags (origin, id, instance) as item data; a menu whose choice matches no item shows
// nothing. Only the user's own choices reach the form: a machine starts its catalog load, an agent
// also takes its first model (recent ones first).
class MacNewThreadDestination final : public QWidget {
    Q_OBJECT

public:
    // The form outlives the box; machine choices hold it until their load ends.
    explicit MacNewThreadDestination(std::shared_ptr<MacNewThreadModel> form, QWidget* parent = nullptr);

    MacPicker* machineMenu() const { return m_machine; }
    MacPicker* projectMenu() const { return m_project; }
    MacPicker* agentMenu() const { return m_agent; }
    MacPicker* modelMenu() const { return m_model; }
    // Whether the Machine row is shown.
    bool showsMachineRow() const;

    // Shows the form's lists and choices.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacPicker* addRow(const QString& symbol, const QString& title);
    void chooseMachine(const QString& origin);
    void chooseProject(const QString& id);
    void chooseAgent(const QString& instance);
    void chooseModel(const QString& id);

    std::shared_ptr<MacNewThreadModel> m_form;
    QVBoxLayout* m_rows;
    QList<QWidget*> m_machineRowParts;  // the row and the divider under it
    MacPicker* m_machine;
    MacPicker* m_project;
    MacPicker* m_agent;
    MacPicker* m_model;
    MacControlEnvironment m_environment;
};
