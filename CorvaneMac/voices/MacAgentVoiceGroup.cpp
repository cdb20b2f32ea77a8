/*
 * Shows the agents' voice choices and keeps them in step with the hub's catalog and the settings
 * model. The connected signals of the hub, the model and the disclosure flag all lead to
 * refresh(), which sets what is visible and, while the group is open and a catalog is there, has
 * refreshRows() match rows to agents. Each row then asks selection() which voice to show. A pick
 * travels the other way: the row hands it to the model's commitAgentVoice() and changes its own
 * texts only at the next refresh.
 */
#include "voices/MacAgentVoiceGroup.h"

#include "design/MacRowDivider.h"
#include "design/MacTextLabel.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacFieldNote.h"
#include "voices/MacVoiceCard.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/MacVoiceSettingsRow.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/ShowIf.h"
#include "voices/detail/VoicePicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

constexpr int Spacing = 7;
constexpr int TextSpacing = 2;

// Stands for an agent without a voice of its own. It is compared as an id beside the catalog's
// voice ids and is never judged unavailable.
const QString DefaultChoice = u"default"_s;

}  // namespace

// One agent's row: kept by its key while the agents and their voices change around it.
class AgentVoiceRow final : public QWidget {
public:
    AgentVoiceRow(MacVoiceSettingsModel* model, const QString& key)
        : m_key(key)
        , m_divider(new MacRowDivider)
        , m_frame(new MacVoiceSettingsRow)
        , m_name(VoiceTextStyles::rowText(QString()))
        , m_status(VoiceTextStyles::fixedText(QString(), VoiceTextStyles::CaptionPoints, QFont::Normal, MacPalette::inkSecondary))
        , m_unavailable(VoiceTextStyles::rowText(QString(), MacPalette::inkSecondary))
        , m_readOnly(VoiceTextStyles::rowText(QString()))
        , m_picker(VoicePicker::make(QString()))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(m_divider);
        column->addWidget(m_frame);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(TextSpacing);
        texts->addWidget(m_name);
        texts->addWidget(m_status);
        texts->addWidget(new MacFieldNote(model, Field::agentVoice(key)));
        texts->addWidget(m_unavailable);
        m_frame->contentLayout()->addLayout(texts);
        m_frame->contentLayout()->addSpacing(MacVoiceSettingsRow::LeastGap);
        m_frame->contentLayout()->addStretch(1);
        m_frame->contentLayout()->addWidget(m_readOnly, 0, Qt::AlignRight | Qt::AlignVCenter);
        m_frame->contentLayout()->addWidget(m_picker, 0, Qt::AlignRight | Qt::AlignVCenter);
        m_picker->setObjectName(u"agent-voice-"_s + key);
        // QComboBox emits activated for the user's picks only, so refilling the picker in
        // refresh() commits nothing. It is also emitted when the current entry is picked again,
        // which the comparison with m_selection drops.
        QObject::connect(m_picker, &QComboBox::activated, this, [this, model](int index) {
            const QString voice = m_picker->itemData(index).toString();
            if (voice == m_selection)
                return;
            // The task holds the model and copies of the key and voice, not the row, because
            // refreshRows() may delete the row while the commit runs.
            AsyncTask::startNow("agent voice commit", [model, key = m_key, voice](CancelToken token) {
                return model->commitAgentVoice(key, voice, std::move(token));
            });
        });
    }

    const QString& key() const { return m_key; }
    MacPicker* picker() const { return m_picker; }

    void refresh(const MacVoiceSettingsModel& model, const MacVoiceCatalog& catalog, const MacVoiceAgentRow& agent,
                 bool divider, const QList<MacPicker::Item>& installed)
    {
        const MacAgentVoiceGroup::Selection selection = MacAgentVoiceGroup::selection(model, catalog, m_key);
        m_selection = selection.voice;
        showIf(m_divider, divider);
        m_name->setText(agent.name);
        // Only the row whose field is being saved says "Saving…"; another edited row keeps
        // "Unsaved" meanwhile.
        const bool savingThis = model.savingField() == Field::agentVoice(m_key);
        m_status->setText(savingThis ? localized("Saving…") : localized("Unsaved"));
        showIf(m_status, selection.edited);
        // The empty label is never seen: "default" cannot be unavailable, so the line below stays
        // hidden, and the read-only text takes defaultChoice instead.
        const QString label = selection.voice == DefaultChoice ? QString() : catalog.label(selection.voice);
        m_unavailable->setText(localized("%1 · Unavailable").arg(label));
        showIf(m_unavailable, selection.unavailable);

        const QString defaultChoice = MacAgentVoiceGroup::defaultChoice(model, catalog);
        const bool canEdit = model.canEdit();
        showIf(m_picker, canEdit);
        // Without edit access an unavailable voice is already named by its own line, so the
        // read-only text would name it twice.
        showIf(m_readOnly, !canEdit && !selection.unavailable);
        if (canEdit) {
            QList<MacPicker::Item> items;
            items.reserve(installed.size() + 2);
            // An unavailable voice is not among the installed ones, so it gets an entry under its
            // own id for the selection to match. With three installed voices the picker then has
            // five entries, otherwise four.
            if (selection.unavailable)
                items.append({localized("Choose voice"), selection.voice});
            items.append({defaultChoice, DefaultChoice});
            items.append(installed);
            m_picker->setAccessibleName(agent.name);
            // saving() is not asked about one agent: while it holds, every refreshed row's picker
            // is disabled, not just the one being saved.
            m_picker->setEnabled(!model.saving());
            m_picker->setItems(items, selection.voice);
        } else {
            m_readOnly->setText(selection.voice == DefaultChoice ? defaultChoice : label);
        }
    }

private:
    // Fixed for the row's life, since the note, the picker's object name and the commit are all
    // tied to it; another agent needs another row.
    const QString m_key;
    // The voice shown at the last refresh, against which a pick is compared.
    QString m_selection;
    MacRowDivider* m_divider;
    MacVoiceSettingsRow* m_frame;
    MacTextLabel* m_name;
    MacTextLabel* m_status;
    MacTextLabel* m_unavailable;
    MacTextLabel* m_readOnly;
    MacPicker* m_picker;
};

MacAgentVoiceGroup::MacAgentVoiceGroup(MacVoiceSettingsModel* model, MacHubModel* hub, MacDisclosureFlag* shows,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hub(hub)
    , m_shows(shows)
    , m_header(new MacDisclosureHeader(localized("Agents"), shows, u"agent-voices"_s))
    , m_card(new MacVoiceCard)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing);
    layout->addWidget(m_header);
    layout->addWidget(m_card);
    connect(m_shows, &MacDisclosureFlag::openChanged, this, &MacAgentVoiceGroup::refresh);
    // The braced list needs signals of one pointer type; a signal with different parameters needs
    // a connect of its own.
    for (const auto changed : {&MacHubModel::voiceCatalogChanged, &MacHubModel::stateChanged,
                               &MacHubModel::sessionsChanged, &MacHubModel::recentChanged})
        connect(m_hub, changed, this, &MacAgentVoiceGroup::refresh);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacAgentVoiceGroup::refresh);
    for (const auto changed : {&MacVoiceSettingsModel::agentEditsChanged, &MacVoiceSettingsModel::agentsChanged,
                               &MacVoiceSettingsModel::savingFieldChanged, &MacVoiceSettingsModel::defaultEditChanged})
        connect(m_model, changed, this, &MacAgentVoiceGroup::refresh);
    connect(m_model, &MacVoiceSettingsModel::savingChanged, this, &MacAgentVoiceGroup::refresh);
    connect(m_model, &MacVoiceSettingsModel::writeDeniedChanged, this, &MacAgentVoiceGroup::refresh);
    refresh();
}

MacAgentVoiceGroup::Selection MacAgentVoiceGroup::selection(const MacVoiceSettingsModel& model,
                                                            const MacVoiceCatalog& catalog, const QString& key)
{
    Selection chosen{DefaultChoice};
    // An edit counts only while editing is allowed. With "b" in the catalog and an edit to "c",
    // the row shows "c" as edited; once edit access is gone it shows "b" again, unedited. An edit
    // to "default" also wins over the catalog's voice.
    if (const auto edit = model.agentEdits().constFind(key); model.canEdit() && edit != model.agentEdits().constEnd())
        chosen = {*edit, true};
    else if (const auto voice = catalog.byAgent.constFind(key); voice != catalog.byAgent.constEnd())
        chosen.voice = *voice;
    chosen.unavailable = chosen.voice != DefaultChoice && !catalog.isInstalled(chosen.voice);
    return chosen;
}

QString MacAgentVoiceGroup::defaultChoice(const MacVoiceSettingsModel& model, const MacVoiceCatalog& catalog)
{
    // The catalog's default voice steps in when the model has no effective one.
    return localized("Default (%1)").arg(catalog.label(model.effectiveDefaultVoice().value_or(catalog.defaultVoice)));
}

void MacAgentVoiceGroup::refresh()
{
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    // Without a catalog the list is empty, which hides the whole group.
    const QList<MacVoiceAgentRow> agents = catalog ? m_model->agentRows() : QList<MacVoiceAgentRow>();
    showIf(this, !agents.isEmpty());
    showIf(m_card, m_shows->isOpen());
    // Rows go stale while the group is closed; openChanged brings a refresh when it opens.
    if (catalog && m_shows->isOpen())
        refreshRows(*catalog, agents);
}

// Keeps the row of each agent still listed, makes rows for new ones and deletes the rest. Rows A,
// B, C with agents C, A, D end as C, A, D: C and A are reused, D is new, B is deleted.
void MacAgentVoiceGroup::refreshRows(const MacVoiceCatalog& catalog, const QList<MacVoiceAgentRow>& agents)
{
    QList<MacPicker::Item> installed;
    for (const MacVoiceCatalog::Voice& voice : catalog.voices) {
        if (voice.status == u"installed"_s)
            installed.append({voice.name, voice.id});
    }
    QHash<QString, AgentVoiceRow*> spare;
    for (AgentVoiceRow* row : std::as_const(m_rows))
        spare.insert(row->key(), row);
    QList<AgentVoiceRow*> rows;
    for (const MacVoiceAgentRow& agent : agents) {
        AgentVoiceRow* row = spare.take(agent.key);
        if (!row)
            row = new AgentVoiceRow(m_model, agent.key);
        row->refresh(*m_model, catalog, agent, agent.key != agents.constFirst().key, installed);
        rows.append(row);
    }
    // What is left in spare belongs to agents no longer listed. m_rows still holds those pointers,
    // but it is only compared below, differs from rows in that case, and is replaced.
    qDeleteAll(spare);
    // An unchanged list leaves the layout alone. Otherwise all rows come out before any goes back,
    // so that appending them gives the agents' order; removing a new row that was never in the
    // layout does nothing.
    if (rows != m_rows) {
        for (AgentVoiceRow* row : std::as_const(rows))
            m_card->contentLayout()->removeWidget(row);
        for (AgentVoiceRow* row : std::as_const(rows))
            m_card->contentLayout()->addWidget(row);
        m_rows = std::move(rows);
    }
}
