/*
 * Turns the state of the settings model and the hub into the facts shown by the default-voice
 * rows, and passes clicks back to the settings model. A change signal from either model runs
 * refresh(), which redoes the pending line and, when there is a catalog, works out the facts of
 * its voices anew for the list. No result is kept here between refreshes, so the order in which
 * the signals arrive does not matter. A click alters no row directly: it goes to the model, and
 * the rows follow once the model signals a change.
 */
#include "voices/MacDefaultVoiceGroup.h"

#include "design/MacTextLabel.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "voices/MacDefaultVoiceList.h"
#include "voices/MacFieldNote.h"
#include "voices/MacVoiceCard.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/VoiceScrollAnchor.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/ShowIf.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

constexpr const char* DeliveryTable = "MacTalkDelivery";
constexpr int Spacing = 9;

const QString Installed = u"installed"_s;

// A status that is neither of the two named here counts as unavailable, so an unknown one shows a
// badge instead of passing for installed.
std::optional<QString> badge(const QString& status)
{
    if (status == Installed)
        return std::nullopt;
    return status == u"downloadable"_s ? localized("Not downloaded") : localized("Unavailable");
}

}  // namespace

MacDefaultVoiceGroup::MacDefaultVoiceGroup(MacVoiceSettingsModel* model, MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hub(hub)
    , m_saving(VoiceTextStyles::fixedText(localized("Saving…"), VoiceTextStyles::CaptionPoints, QFont::Normal,
                                MacPalette::inkSecondary))
    , m_unsaved(VoiceTextStyles::fixedText(QString(), VoiceTextStyles::CalloutPoints, QFont::Normal, MacPalette::ink))
    , m_card(new MacVoiceCard)
    , m_list(new MacDefaultVoiceList)
    , m_note(new MacFieldNote(model, Field::defaultVoice()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing);
    m_saving->setObjectName(u"default-voice-saving"_s);
    m_unsaved->setObjectName(u"default-voice-unsaved"_s);
    VoiceScrollAnchor::set(m_card, u"default-voice"_s);
    m_card->contentLayout()->addWidget(m_list);
    connect(m_list, &MacDefaultVoiceList::chosen, this, &MacDefaultVoiceGroup::choose);
    connect(m_list, &MacDefaultVoiceList::previewToggled, this, &MacDefaultVoiceGroup::togglePreview);
    // The labels, card and note were made without a parent; adding them to the layout makes them
    // children of this widget, which then deletes them.
    layout->addWidget(m_saving);
    layout->addWidget(m_unsaved);
    layout->addWidget(m_card);
    layout->addWidget(m_note);

    // A braced list needs one pointer type, so such a loop can only take signals of the same
    // signature; a signal with other arguments needs a connect of its own.
    for (const auto changed : {&MacHubModel::voiceCatalogChanged, &MacHubModel::stateChanged})
        connect(m_hub, changed, this, &MacDefaultVoiceGroup::refresh);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacDefaultVoiceGroup::refresh);
    for (const auto changed : {&MacVoiceSettingsModel::defaultEditChanged, &MacVoiceSettingsModel::savingFieldChanged,
                               &MacVoiceSettingsModel::previewIDChanged, &MacVoiceSettingsModel::previewIssueIDChanged})
        connect(m_model, changed, this, &MacDefaultVoiceGroup::refresh);
    connect(m_model, &MacVoiceSettingsModel::savingChanged, this, &MacDefaultVoiceGroup::refresh);
    connect(m_model, &MacVoiceSettingsModel::writeDeniedChanged, this, &MacDefaultVoiceGroup::refresh);
    // The signals tell of later changes only, so what the models hold already is read once here.
    refresh();
}

MacDefaultVoiceGroup::RowContext MacDefaultVoiceGroup::RowContext::of(const MacVoiceSettingsModel& model,
                                                                     const MacHubModel& hub)
{
    const std::optional<MacVoiceCatalog>& catalog = hub.voiceCatalog();
    // constFirst() may not be called on an empty list, hence the isEmpty() test before it.
    return {
        .canEdit = model.canEdit(),
        .saving = model.saving(),
        .savingDefault = model.savingField() == Field::defaultVoice(),
        .reachable = hub.reachable(),
        .effectiveDefault = model.effectiveDefaultVoice(),
        .defaultEdit = model.defaultEdit(),
        .previewID = model.previewID(),
        .previewIssueID = model.previewIssueID(),
        .first = catalog && !catalog->voices.isEmpty() ? catalog->voices.constFirst().id : QString(),
    };
}

MacDefaultVoiceRow::Facts MacDefaultVoiceGroup::rowFacts(const RowContext& context, const MacVoiceCatalog::Voice& voice)
{
    // An empty optional never equals an id, so with no edit, default or preview set, the
    // comparisons here and below mark no row.
    const bool unsaved = context.defaultEdit == voice.id;
    QString value;
    if (unsaved)
        value = context.savingDefault ? localized("Saving…") : localized("Unsaved");
    // Take voices a, b, c with b installed, editing allowed and b being saved as the default: b is
    // interactive but not enabled, its value is "Saving…" and it has a divider, while a, as the
    // first, has none. An empty accent becomes none, because the list counts a present accent as a
    // line when it looks up the row's height.
    return {
        .id = voice.id,
        .name = voice.name,
        .accent = voice.accent && !voice.accent->isEmpty() ? voice.accent : std::nullopt,
        .badge = badge(voice.status),
        .previewFailed = context.previewIssueID == voice.id,
        .selected = context.effectiveDefault == voice.id,
        .interactive = context.canEdit && voice.status == Installed,
        .enabled = !context.saving,
        .value = value,
        .showsPreview = context.reachable && voice.previewPath().has_value(),
        .previewing = context.previewID == voice.id,
        .divider = voice.id != context.first,
    };
}

std::optional<QString> MacDefaultVoiceGroup::pendingLine(const MacVoiceSettingsModel& model, const MacHubModel& hub)
{
    const std::optional<QString>& edit = model.defaultEdit();
    if (!edit || !model.canEdit())
        return std::nullopt;
    if (model.savingField() == Field::defaultVoice())
        return localized("Saving…");
    // Without a catalog the voice cannot be looked up, so the label is made from the id alone.
    const QString label = hub.voiceCatalog() ? hub.voiceCatalog()->label(*edit) : MacVoiceCatalog::idLabel(*edit);
    return localized("Default voice: %1 (unsaved)", DeliveryTable).arg(label);
}

void MacDefaultVoiceGroup::refresh()
{
    const std::optional<QString> pending = pendingLine(*m_model, *m_hub);
    // The same test as in pendingLine(), so the saving label stands in for the text returned there
    // and at most one of the two labels shows. If editing is not allowed, pending is empty and
    // both are hidden.
    const bool saving = pending && m_model->savingField() == Field::defaultVoice();
    showIf(m_saving, saving);
    if (pending && !saving)
        m_unsaved->setText(*pending);
    showIf(m_unsaved, pending && !saving);
    // While the hub has no catalog, the list keeps the rows of the last one instead of being
    // emptied.
    if (m_hub->voiceCatalog())
        refreshRows(*m_hub->voiceCatalog());
}

void MacDefaultVoiceGroup::refreshRows(const MacVoiceCatalog& catalog)
{
    QList<MacDefaultVoiceRow::Facts> facts;
    facts.reserve(catalog.voices.size());
    const RowContext context = RowContext::of(*m_model, *m_hub);
    for (const MacVoiceCatalog::Voice& voice : catalog.voices)
        facts.append(rowFacts(context, voice));
    m_list->setFacts(facts);
}

QList<MacDefaultVoiceRow*> MacDefaultVoiceGroup::rows() const
{
    return m_list->rows();
}

void MacDefaultVoiceGroup::choose(const QString& voiceID)
{
    // The lambda holds copies of the model pointer and the id, not `this`, so the task depends
    // neither on this widget nor on the signal's argument still being there.
    AsyncTask::startNow("default voice commit", [model = m_model, voiceID](CancelToken token) {
        return model->commitDefaultVoice(voiceID, std::move(token));
    });
}

void MacDefaultVoiceGroup::togglePreview(const QString& voiceID)
{
    if (!m_hub->voiceCatalog())
        return;
    // The row's signal carries just an id, while the model takes the whole voice, so it is looked
    // up in the current catalog. An id that has left the catalog is ignored.
    for (const MacVoiceCatalog::Voice& voice : m_hub->voiceCatalog()->voices) {
        if (voice.id == voiceID) {
            m_model->togglePreview(voice);
            return;
        }
    }
}
