/*
 * Lays out rows of symbol, title and menu and carries choices between those menus and a shared
 * form model. refresh copies the form's lists and current choices into the menus, each item with
 * its tag as data; a user's pick is read back as that tag and handed to the form by one of the
 * choose methods. The box connects to no signal of the form, so its owner has to call refresh
 * after a change.
 */
#include "threadlist/MacNewThreadDestination.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPicker.h"
#include "design/MacRowDivider.h"
#include "design/MacSymbolGlyph.h"
#include "design/MacTextLabel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threads/MacNewThreadModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal BoxRadius = 11;
constexpr qreal GlassFillOpacity = 0.055;
constexpr int RowSpacing = 8;
constexpr int RowHorizontalPadding = 11;
constexpr int RowVerticalPadding = 8;
constexpr int RowMinimumHeight = 38;
constexpr qreal SymbolPoints = 12;
constexpr qreal SymbolFrameWidth = 16;
constexpr qreal TitlePoints = 12.5;
constexpr int MenuMaximumWidth = 185;
constexpr int DividerInset = 32;

// The reverse of value_or(QString()) in refresh: the menus write "nothing chosen" as an empty tag,
// the form as an empty optional.
std::optional<QString> choiceOf(const QString& tag)
{
    return tag.isEmpty() ? std::nullopt : std::optional(tag);
}

// Made without a parent; adding it to m_rows, the layout installed on the box, gives it one and
// with it an owner.
QWidget* dividerInset()
{
    auto* inset = new QWidget;
    auto* layout = new QHBoxLayout(inset);
    layout->setContentsMargins(DividerInset, 0, 0, 0);
    layout->addWidget(new MacRowDivider);
    return inset;
}

}  // namespace

MacNewThreadDestination::MacNewThreadDestination(std::shared_ptr<MacNewThreadModel> form, QWidget* parent)
    : QWidget(parent)
    , m_form(std::move(form))
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_machine = addRow(u"desktopcomputer"_s, localized("Machine"));
    m_machine->setObjectName(u"new-thread-machine"_s);
    // The menu's parent is its row, because addRow put it in the row's layout. Row and divider are
    // kept together so that hiding the machine choice leaves no hairline at the top of the box.
    m_machineRowParts = {m_machine->parentWidget(), dividerInset()};
    m_rows->addWidget(m_machineRowParts.last());
    m_project = addRow(u"folder"_s, localized("Project"));
    m_rows->addWidget(dividerInset());
    m_agent = addRow(u"cpu"_s, localized("Agent"));
    m_rows->addWidget(dividerInset());
    m_model = addRow(u"sparkles"_s, localized("Model"));
    MacInteractiveRegions::setInteractive(this);

    // An index without an item yields an invalid variant and so an empty string, which the choose
    // methods take as no choice.
    const auto tagOf = [](const QComboBox* menu, int index) { return menu->itemData(index).toString(); };
    // QComboBox::activated comes from the user's picks and not from items set in code, so refresh
    // cannot loop back into the form. It also fires when the current item is picked again.
    connect(m_machine, &QComboBox::activated, this,
            [this, tagOf](int index) { chooseMachine(tagOf(m_machine, index)); });
    connect(m_project, &QComboBox::activated, this,
            [this, tagOf](int index) { chooseProject(tagOf(m_project, index)); });
    connect(m_agent, &QComboBox::activated, this, [this, tagOf](int index) { chooseAgent(tagOf(m_agent, index)); });
    connect(m_model, &QComboBox::activated, this, [this, tagOf](int index) { chooseModel(tagOf(m_model, index)); });
    // paintEvent draws from this copy of the environment, so it has to be renewed whenever the
    // observer runs.
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
    refresh();
}

MacPicker* MacNewThreadDestination::addRow(const QString& symbol, const QString& title)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(RowHorizontalPadding, RowVerticalPadding, RowHorizontalPadding, RowVerticalPadding);
    layout->setSpacing(RowSpacing);
    row->setMinimumHeight(RowMinimumHeight);
    layout->addWidget(
        new MacSymbolGlyph(symbol, {.points = SymbolPoints, .weight = QFont::Medium, .frameWidth = SymbolFrameWidth},
                           MacThreadPalette::secondaryInk),
        0, Qt::AlignVCenter);
    auto* label = new MacTextLabel(title, MacTextLabel::Font::callout, MacThreadPalette::ink);
    label->sized(TitlePoints, QFont::Medium).unscaled();
    layout->addWidget(label, 0, Qt::AlignVCenter);
    // This fixed gap remains when the stretch after it shrinks to nothing, so a wide menu does not
    // run into the title.
    layout->addSpacing(RowSpacing);
    layout->addStretch(1);
    // The row's title is the menu's label, not drawn twice.
    auto* menu = new MacPicker(title);
    menu->setMaximumWidth(MenuMaximumWidth);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(menu, 0, Qt::AlignVCenter | Qt::AlignRight);
    m_rows->addWidget(row);
    return menu;
}

// With no machine or just one there is nothing to choose; the row appears from the second machine
// on.
bool MacNewThreadDestination::showsMachineRow() const
{
    return m_form->machines().size() >= 2;
}

void MacNewThreadDestination::refresh()
{
    const MacNewThreadModel& form = *m_form;
    for (QWidget* part : std::as_const(m_machineRowParts))
        part->setVisible(showsMachineRow());
    QList<MacPicker::Item> machines;
    for (const MachineInfo& machine : form.machines())
        machines.append({machine.name, machine.origin});
    // The machine menu is filled even while its row is hidden, so it is up to date when a second
    // machine brings the row back.
    m_machine->setItems(machines, form.machine().value_or(QString()));

    QList<MacPicker::Item> projects;
    QList<MacPicker::Item> agents;
    // Without a catalog both lists stay empty and are still handed to the menus, so projects and
    // agents of an earlier catalog do not remain on offer.
    if (const std::optional<Catalog>& catalog = form.catalog()) {
        for (const CatalogProject& project : catalog->projects)
            projects.append({project.name, project.id});
        for (const CatalogAgent& agent : catalog->agents)
            agents.append({agent.name, agent.instance});
    }
    m_project->setItems(projects, form.project().value_or(QString()));
    m_agent->setItems(agents, form.agent().value_or(QString()));
    QList<MacPicker::Item> models;
    for (const CatalogModel& model : form.modelsForAgent())
        models.append({model.name, model.id});
    m_model->setItems(models, form.model().value_or(QString()));
}

void MacNewThreadDestination::chooseMachine(const QString& origin)
{
    // A machine can be exchanged but not unset: an empty tag is dropped here, while for a project,
    // agent or model it clears the form's choice.
    if (origin.isEmpty())
        return;
    // Not bound to the page: a machine chosen just before leaving still loads its catalog.
    AsyncTask::startNow("new thread machine choice", [form = m_form, origin](CancelToken token) {
        return form->selectMachine(origin, std::move(token));
    });
}

void MacNewThreadDestination::chooseProject(const QString& id)
{
    m_form->setProject(choiceOf(id));
}

void MacNewThreadDestination::chooseAgent(const QString& instance)
{
    // The agent has to be set first, since modelsForAgent takes no argument and answers from the
    // form's state. With models A and B and B chosen, picking the same agent again returns the
    // form to A. An agent without models clears the model, and clearing the agent returns before
    // the model is touched.
    m_form->setAgent(choiceOf(instance));
    if (instance.isEmpty())
        return;
    // Every agent choice takes that agent's first model, even where another of its models was chosen.
    const QList<CatalogModel> models = m_form->modelsForAgent();
    m_form->setModel(models.isEmpty() ? std::nullopt : std::optional(models.first().id));
}

void MacNewThreadDestination::chooseModel(const QString& id)
{
    m_form->setModel(choiceOf(id));
}

void MacNewThreadDestination::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On glass a faint wash of ink lets the material show through; elsewhere the box gets the
    // surface colour. The outline is drawn after the fill so that the fill does not cover it.
    const QColor fill = m_environment.glass.isGlass() ? m_environment.ink(GlassFillOpacity)
                                                      : m_environment.colour(MacThreadPalette::surface);
    ControlPainting::fillRounded(painter, rect(), BoxRadius, fill);
    ControlPainting::strokeInside(painter, rect(), BoxRadius, m_environment.colour(MacThreadPalette::separator), 1);
}
