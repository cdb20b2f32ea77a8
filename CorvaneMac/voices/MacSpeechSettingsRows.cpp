/*
 * Builds the speech-language row and the Long replies rows once, then keeps them in step with the
 * voice settings model and the hub. The widgets hold no settings of their own: signals from either
 * source lead to refresh(), which reads the current values again and sets texts, choices,
 * visibility and enabled state. User choices travel the other way, a language through an
 * asynchronous commit and a mode or model through selectSummary(). The static functions turn a
 * machine's saved summary into the choices on offer and into the change a choice makes, so they
 * work without any widget.
 */
#include "voices/MacSpeechSettingsRows.h"

#include "design/MacEnvironment.h"
#include "design/MacMenuItems.h"
#include "design/MacRowDivider.h"
#include "design/MacTextLabel.h"
#include "design/PlainText.h"
#include "hub/DisplayText.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "voices/MacFieldNote.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/MacVoiceSettingsRow.h"
#include "voices/VoiceDisplayNames.h"
#include "voices/VoiceScrollAnchor.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/ShowIf.h"
#include "voices/detail/VoicePicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Field = MacVoiceSettingsModel::Field;

namespace {

constexpr const char* PolishTable = "MacPolish";
constexpr int ModePickerMaximumWidth = 130;
constexpr int TextSpacing = 3;
// Upper limit handed to graphemePrefix() when a model's display name is cut; the identifier stored
// beside the name is not cut.
constexpr qsizetype ModelNameCharacters = 256;
const QString LanguageIdentifier = u"desktop-speech-language"_s;

MacTextLabel* caption(const QString& text)
{
    return VoiceTextStyles::fixedText(text, VoiceTextStyles::CaptionPoints, QFont::Normal, MacPalette::inkSecondary);
}

// A row frame holding a column of texts, the least gap and a trailing control area; answers the
// column.
QVBoxLayout* frameRow(MacVoiceSettingsRow* row, QList<QWidget*> controls)
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(TextSpacing);
    row->contentLayout()->addLayout(texts);
    // The fixed spacing keeps texts and controls apart when the row is narrow; the stretch after
    // it takes the spare width and pushes the controls to the trailing edge.
    row->contentLayout()->addSpacing(MacVoiceSettingsRow::LeastGap);
    row->contentLayout()->addStretch(1);
    // Controls are laid out in list order. A hidden widget takes no room in a Qt box layout, so a
    // row may pass alternatives here and show one of them.
    for (QWidget* control : controls)
        row->contentLayout()->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    return texts;
}

}  // namespace

MacSpeechSettingsRows::MacSpeechSettingsRows(MacVoiceSettingsModel* model, MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hub(hub)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildLanguageRow());
    m_divider = new MacRowDivider;
    layout->addWidget(m_divider);
    // One container holds both Long replies rows, so hiding it removes mode and model together,
    // whatever the model row's own visibility is.
    m_longReplies = new QWidget;
    VoiceScrollAnchor::set(m_longReplies, u"long-replies"_s);
    auto* longReplies = new QVBoxLayout(m_longReplies);
    longReplies->setContentsMargins(0, 0, 0, 0);
    longReplies->setSpacing(0);
    longReplies->addWidget(buildModeRow());
    longReplies->addWidget(buildModelRow());
    layout->addWidget(m_longReplies);

    // A braced list in a range-for needs elements of one type, so signals can share a loop when
    // their member-pointer types match; one with another signature needs its own connect.
    for (const auto changed : {&MacHubModel::stateChanged, &MacHubModel::ownMachineChanged,
                               &MacHubModel::pairingChanged})
        connect(m_hub, changed, this, &MacSpeechSettingsRows::refresh);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacSpeechSettingsRows::refresh);
    for (const auto changed : {&MacVoiceSettingsModel::languageEditChanged, &MacVoiceSettingsModel::savingFieldChanged,
                               &MacVoiceSettingsModel::summaryDraftChanged})
        connect(m_model, changed, this, &MacSpeechSettingsRows::refresh);
    connect(m_model, &MacVoiceSettingsModel::savingChanged, this, &MacSpeechSettingsRows::refresh);
    connect(m_model, &MacVoiceSettingsModel::languageCoolingDownChanged, this, &MacSpeechSettingsRows::refresh);
    connect(m_model, &MacVoiceSettingsModel::writeDeniedChanged, this, &MacSpeechSettingsRows::refresh);
    // Must stay last: refresh() dereferences the row widgets, the divider and the container made
    // above.
    refresh();
}

QWidget* MacSpeechSettingsRows::buildLanguageRow()
{
    auto* row = new MacVoiceSettingsRow;
    m_languageRow = row;
    VoiceScrollAnchor::set(row, u"speech-language"_s);
    m_languageText = VoiceTextStyles::rowText(QString());
    m_languagePicker = VoicePicker::make(localized("Speech language"));
    m_languageMenu = new QToolButton;
    m_languageMenu->setAccessibleName(localized("Speech language"));
    m_languageMenu->setPopupMode(QToolButton::InstantPopup);
    m_languageMenu->setMenu(new QMenu(m_languageMenu));
    MacEnvironment::observe(m_languageMenu, [this] { VoicePicker::colour(m_languageMenu); });
    // The menu keeps its items across refreshes; an item carries its language's code.
    connect(m_languageMenu->menu(), &QMenu::triggered, this,
            [this](QAction* item) { commitLanguage(MacMenuItems::keyOf(*item)); });
    // All three forms of the value are placed in the row, and refreshLanguage() shows exactly one:
    // plain text, picker or menu button.
    QVBoxLayout* texts = frameRow(row, {m_languageText, m_languagePicker, m_languageMenu});
    m_languageStatus = caption(QString());
    m_transcribes = caption(localized("Also used to transcribe everyone’s voice input.", PolishTable));
    texts->addWidget(VoiceTextStyles::rowText(localized("Speech language")));
    texts->addWidget(m_languageStatus);
    texts->addWidget(new MacFieldNote(m_model, Field::language()));
    texts->addWidget(caption(localized("Applies to hub speech", PolishTable)));
    texts->addWidget(m_transcribes);
    // activated is emitted for a user's choice and not for changes made in code, so refilling the
    // picker in refreshLanguage() commits nothing.
    connect(m_languagePicker, &QComboBox::activated, this, [this](int index) {
        commitLanguage(m_languagePicker->itemData(index).toString());
    });
    return row;
}

QWidget* MacSpeechSettingsRows::buildModeRow()
{
    auto* row = new MacVoiceSettingsRow;
    m_modeRow = row;
    m_modePicker = VoicePicker::make(localized("Long replies"), ModePickerMaximumWidth);
    QVBoxLayout* texts = frameRow(row, {m_modePicker});
    // This text is fixed; refreshSummary() switches just its visibility, unlike the language
    // status, whose text changes while saving.
    m_modeStatus = caption(localized("Unsaved"));
    texts->addWidget(VoiceTextStyles::rowText(localized("Long replies · This computer")));
    texts->addWidget(m_modeStatus);
    texts->addWidget(new MacFieldNote(m_model, Field::summary()));
    connect(m_modePicker, &QComboBox::activated, this, &MacSpeechSettingsRows::chooseMode);
    return row;
}

QWidget* MacSpeechSettingsRows::buildModelRow()
{
    auto* row = new MacVoiceSettingsRow;
    m_modelRow = row;
    m_modelPicker = VoicePicker::make(localized("Model"));
    frameRow(row, {m_modelPicker})->addWidget(VoiceTextStyles::rowText(localized("Model")));
    connect(m_modelPicker, &QComboBox::activated, this, &MacSpeechSettingsRows::chooseModel);
    return row;
}

// Maps the saved value onto the picker's vocabulary. modeChoices() has no "claude" entry, so
// without the mapping a machine saved that way would match no item, and choosing "cloud" would
// count as a change.
QString MacSpeechSettingsRows::savedMode(const SummarySetting& summary)
{
    return summary.mode == u"claude"_s ? u"cloud"_s : summary.mode;
}

// A saved "local" stays on offer even with an empty model list, so the picker can still show the
// current mode. With no local models and "claude" saved, the answer is "off" and "cloud".
QStringList MacSpeechSettingsRows::modeChoices(const SummarySetting& summary)
{
    if (!summary.localModels.isEmpty() || savedMode(summary) == u"local"_s)
        return {u"off"_s, u"local"_s, u"cloud"_s};
    return {u"off"_s, u"cloud"_s};
}

// An empty result means the choice equals what is saved. For example, "cloud" chosen over a saved
// "claude" gives nothing, while "off" gives {"off", no model}.
std::optional<MacSummaryChange> MacSpeechSettingsRows::modeChange(const SummarySetting& summary, const QString& mode)
{
    if (mode == savedMode(summary))
        return std::nullopt;
    if (mode == u"local"_s) {
        // constFirst() requires a non-empty list, so without local models the change carries the
        // mode alone.
        const auto first = summary.localModels.isEmpty() ? std::nullopt : std::optional(summary.localModels.constFirst());
        return MacSummaryChange{mode, first};
    }
    return MacSummaryChange{mode, std::nullopt};
}

// Both mode and model must match for the choice to count as saved. With "cloud" saved, picking a
// model gives a change even if the same model name is still recorded, because the mode has to move
// to "local".
std::optional<MacSummaryChange> MacSpeechSettingsRows::modelChange(const SummarySetting& summary, const QString& model)
{
    if (summary.mode == u"local"_s && summary.model == model)
        return std::nullopt;
    return MacSummaryChange{u"local"_s, model};
}

void MacSpeechSettingsRows::refresh()
{
    refreshLanguage();
    refreshSummary();
    const std::optional<MachineInfo> machine = m_model->thisMachine();
    // The divider stands between two rows that show: this computer's record, not any record.
    showIf(m_divider, m_model->effectiveLanguage() && machine && machine->summary);
}

// Without an effective language the whole row is hidden and the rest is skipped, since everything
// below needs a value to show.
void MacSpeechSettingsRows::refreshLanguage()
{
    const std::optional<QString> value = m_model->effectiveLanguage();
    showIf(m_languageRow, value.has_value());
    if (!value)
        return;
    const std::optional<HubState>& state = m_hub->state();
    // While no hub state is known this is false, so the transcription line stays hidden and the
    // hint falls back to the hub speech wording.
    const bool transcribes = state && state->stt_language_detection == false;
    showIf(m_transcribes, transcribes);
    m_languageStatus->setText(m_model->savingField() == Field::language() ? localized("Saving…")
                                                                          : localized("Unsaved"));
    showIf(m_languageStatus, m_model->languageEdit().has_value());

    const QStringList offered = m_model->editAccess().editableLanguages;
    // The picker needs the current language among its items. When it is not offered, the menu
    // button shows it as its own text instead: with "de" in effect and "en" and "fr" offered, the
    // button names "de" and the menu lists the other two. With nothing offered, plain text
    // remains.
    const bool picker = offered.contains(*value);
    const bool menu = !offered.isEmpty() && !picker;
    showIf(m_languageText, offered.isEmpty());
    showIf(m_languagePicker, picker);
    showIf(m_languageMenu, menu);
    m_languageText->setText(languageName(*value));
    // The identifier moves to whichever control is showing and is cleared on the other, so a
    // lookup by object name cannot find the hidden one.
    m_languagePicker->setObjectName(picker ? LanguageIdentifier : QString());
    m_languageMenu->setObjectName(menu ? LanguageIdentifier : QString());
    const QString hint = transcribes ? localized("Also used to transcribe everyone’s voice input.", PolishTable)
                                     : localized("Applies to hub speech", PolishTable);
    // Both controls are locked during a save or the language cool-down, whichever of them is
    // visible.
    const bool enabled = !m_model->languageCoolingDown() && !m_model->saving();
    for (QWidget* control : {static_cast<QWidget*>(m_languagePicker), static_cast<QWidget*>(m_languageMenu)}) {
        control->setAccessibleDescription(hint);
        control->setEnabled(enabled);
    }
    if (picker) {
        QList<MacPicker::Item> items;
        for (const QString& code : offered)
            items.append({languageName(code), code});
        m_languagePicker->setItems(items, *value);
    }
    if (menu) {
        // A button reads a single ampersand as a shortcut marker, so ampersands in the name are
        // made literal first.
        m_languageMenu->setText(literalAmpersands(languageName(*value)));
        // The pop-up's arrow is drawn inside the button: leave it room beside the text.
        m_languageMenu->setMinimumWidth(0);
        m_languageMenu->setMinimumWidth(m_languageMenu->sizeHint().width()
                                        + m_languageMenu->style()->pixelMetric(QStyle::PM_MenuButtonIndicator));
        QList<MacMenuItems::Item> choices;
        for (const QString& code : offered)
            choices.append({code, languageName(code), {}, {}});
        // Each item's key is the language code, which the triggered handler reads back with
        // keyOf() and commits.
        MacMenuItems::show(*m_languageMenu->menu(), choices);
    }
}

void MacSpeechSettingsRows::refreshSummary()
{
    const std::optional<MachineInfo> machine = m_model->thisMachine();
    const bool shown = machine && machine->summary;
    showIf(m_longReplies, shown);
    if (!shown)
        return;
    const SummarySetting& summary = *machine->summary;
    const std::optional<MacSummaryChange> pending = m_model->pendingSummaryChange();
    // A pending draft wins over the saved mode, so the picker keeps showing the user's unsaved
    // choice across refreshes.
    const QString mode = pending ? pending->mode : savedMode(summary);
    const bool enabled = machine->online && m_hub->reachable() && !m_model->saving();

    showIf(m_modeStatus, pending.has_value());
    QList<MacPicker::Item> modes;
    for (const QString& choice : modeChoices(summary)) {
        const QString label = choice == u"off"_s     ? localized("Off")
                              : choice == u"local"_s ? localized("Local")
                                                     : localized("Cloud");
        modes.append({label, choice});
    }
    m_modePicker->setItems(modes, mode);
    m_modePicker->setEnabled(enabled);

    // Tests the mode on display, not the saved one, so drafting "local" reveals the model row
    // before anything is saved.
    const bool models = mode == u"local"_s && !summary.localModels.isEmpty();
    showIf(m_modelRow, models);
    // Leaving here also guards constFirst() below, which must not be called on an empty list.
    if (!models)
        return;
    QList<MacPicker::Item> choices;
    // The cleaned and shortened name is for display; the untouched id is the item's data, which
    // chooseModel() passes on.
    for (const QString& id : summary.localModels)
        choices.append({graphemePrefix(sanitizedDisplayText(prettyModelName(id)), ModelNameCharacters), id});
    // The drafted model comes first, then the saved one, then the first in the list. With "b"
    // drafted over a saved "a", "b" is selected; with neither, the first local model is.
    const QString chosen = pending && pending->model ? *pending->model
                                                     : summary.model.value_or(summary.localModels.constFirst());
    m_modelPicker->setItems(choices, chosen);
    m_modelPicker->setEnabled(enabled);
}

// The task captures the model pointer and a copy of the code, not this widget, so it does not
// depend on the rows while it runs.
void MacSpeechSettingsRows::commitLanguage(const QString& language)
{
    AsyncTask::startNow("speech language commit", [model = m_model, language](CancelToken token) {
        return model->commitLanguage(language, std::move(token));
    });
}

void MacSpeechSettingsRows::chooseMode(int index)
{
    const std::optional<MachineInfo> machine = m_model->thisMachine();
    // The record is read again at the time of the choice, and may no longer have a summary even
    // though the picker was filled from one.
    if (!machine || !machine->summary)
        return;
    m_model->selectSummary(modeChange(*machine->summary, m_modePicker->itemData(index).toString()), machine->origin);
    refresh();  // a choice the model ignored shows the model's value again
}

void MacSpeechSettingsRows::chooseModel(int index)
{
    const std::optional<MachineInfo> machine = m_model->thisMachine();
    if (!machine || !machine->summary)
        return;
    // The same record supplies both the saved values compared against and the origin, so the
    // change and the machine it belongs to agree.
    m_model->selectSummary(modelChange(*machine->summary, m_modelPicker->itemData(index).toString()),
                           machine->origin);
    refresh();
}
