/*
 * Lets the user choose how speech is recognised, manage the Whisper model and tune hands-free
 * sending. The widget starts empty and builds its rows once, when the environment first supplies a
 * complete set of services. Controls write straight to the preferences, the model store or the
 * speech manager, and change signals from those objects lead back to refresh(), which sets every
 * control from their current values. Apple speech permission is the exception: it is held as two
 * flags, read at build time and again after a request.
 */
#include "voices/MacVoiceInputSettingsControls.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacPanelConfirmation.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speech/MacLocalSTTManager.h"
#include "speech/MacOnDeviceRecognition.h"
#include "speech/MacWhisperModelStore.h"
#include "voices/MacVoiceSettingsRow.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/ShowIf.h"
#include "voices/detail/VoicePicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int TitleSpacing = 2;
constexpr int StatusSpacing = 4;
// The silence slider counts twentieths of a second, so each step is exactly 0.05 s.
constexpr int SilenceSteps = 20;

// Captions wrap, so a long explanation grows the row downwards instead of forcing the panel wider.
MacTextLabel* caption(const QString& text, const MacPaletteColour& colour = MacPalette::inkSecondary)
{
    auto* label = VoiceTextStyles::fixedText(text, VoiceTextStyles::CaptionPoints, QFont::Normal, colour);
    label->setWordWrap(true);
    return label;
}

MacButton* button(const QString& title, const QString& identifier)
{
    auto* made = new MacButton(title, MacSecondaryButtonStyle());
    made->setObjectName(identifier);
    return made;
}

QVBoxLayout* textColumn(int spacing, MacTextLabel* title, MacTextLabel* caption)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    column->addWidget(title);
    column->addWidget(caption);
    return column;
}

}  // namespace

MacVoiceInputSettingsControls::MacVoiceInputSettingsControls(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The services may be missing or incomplete when this runs, in which case the column stays
    // empty and a later environment change can try again. Once built, further changes return at
    // once, so the rows are not added twice and the first complete set stays in use.
    MacEnvironment::observe(this, [this] {
        if (m_built)
            return;
        const MacVoiceInputServices services = MacEnvironment::value<MacVoiceInputKey>(this);
        if (services.isComplete())
            build(services);
    });
}

// Lists the presets, preceded by the current value when it is not one of them, so the picker has
// an item to select for any stored cooldown.
QList<MacVoiceInputSettingsControls::CooldownOption> MacVoiceInputSettingsControls::cooldownOptions(double current)
{
    QList<CooldownOption> options;
    // The comparison is exact. A stored 1.25 that is no preset gets its own item, "1.25 s"; the
    // three significant digits matter, as the two used for presets would cut it to "1.2 s".
    if (std::find(CooldownPresets.begin(), CooldownPresets.end(), current) == CooldownPresets.end())
        options.append({QString::asprintf("%.3g s", current), current});
    for (const double preset : CooldownPresets)
        options.append({QString::asprintf("%.2g s", preset), preset});
    return options;
}

// Rounds to the nearest whole percent, so 0.426 becomes 43 where plain conversion to int would
// give 42.
int MacVoiceInputSettingsControls::percentage(double progress)
{
    return int(std::round(progress * 100));
}

// Requires a complete set of services, because the pointers are used here without further checks.
// Every row is appended to m_column as it is made, so moving a statement moves the row on screen.
void MacVoiceInputSettingsControls::build(const MacVoiceInputServices& services)
{
    m_built = true;
    m_services = services;
    // These are snapshots. No signal updates them; allowSpeech() is the other place that sets
    // them, and refresh() decides from them whether to offer the Allow row.
    m_speechAuthorized = services.recognition->isAuthorized();
    m_speechNotDetermined = services.recognition->isNotDetermined();
    MacVoiceInputPrefs* prefs = services.prefs;
    // Each part is added to the column as it is made, in the column's order.

    m_engine = VoicePicker::make(localized("Speech recognition"));
    m_engine->setObjectName(u"stt-engine-picker"_s);
    m_engineCaption = caption(QString());
    m_column->addWidget(titledRow(localized("Speech recognition"), m_engineCaption, m_engine));

    m_model = VoicePicker::make(localized("Whisper model"));
    m_model->setObjectName(u"whisper-model-picker"_s);
    // The list keeps the dividers with their rows, so both hide together and no stray line
    // remains. Elements of a braced list are evaluated left to right, which is what puts each
    // divider above its row in the column.
    m_whisperRows = {divider(),
                     titledRow(localized("Whisper model (Metal)"), caption(localized("SHA-256 verified · stored locally")),
                               m_model),
                     divider(), buildStatusRow()};

    // A local is enough: visibility is handled through m_liveWordsRows, and the button itself is
    // needed again just for its clicked connection.
    auto* allow = button(localized("Allow"), u"apple-speech-allow"_s);
    m_liveWordsRows = {divider(), titledRow(localized("Live streaming words"),
                                            caption(localized("Allow Apple on-device Speech for instant words while speaking.")),
                                            allow)};

    // QWIDGETSIZE_MAX is Qt's largest widget size, so this picker has in effect no width limit.
    m_cooldown = VoicePicker::make(localized("Auto-send cooldown"), QWIDGETSIZE_MAX);
    m_cooldown->setObjectName(u"voice-cooldown-picker"_s);
    // The result is dropped because this divider and the row below it stay visible for every
    // engine.
    divider();
    titledRow(localized("Auto-send cooldown"), caption(localized("Visible review window before hands-free send.")),
              m_cooldown);

    m_handsFree = new MacSwitch;
    m_handsFree->setObjectName(u"voice-vad-toggle"_s);
    m_handsFree->setAccessibleName(localized("Hands-free silence stop"));
    m_handsFreeCaption = caption(QString());
    divider();
    switchRow(localized("Hands-free silence stop"), m_handsFreeCaption, m_handsFree);

    m_silence = new QSlider(Qt::Horizontal);
    m_silence->setAccessibleName(localized("Silence duration"));
    // The slider holds integers, so the limits in seconds are scaled by 20 and rounded; rounding
    // keeps a product that falls just under a whole number from losing a step.
    m_silence->setRange(int(std::round(MacVoiceInputPrefs::ShortestSilenceSeconds * SilenceSteps)),
                        int(std::round(MacVoiceInputPrefs::LongestSilenceSeconds * SilenceSteps)));
    auto* silenceRow = new MacVoiceSettingsRow;
    silenceRow->contentLayout()->addWidget(m_silence);
    m_silenceRow = silenceRow;
    m_column->addWidget(m_silenceRow);

    m_chime = new MacSwitch;
    m_chime->setObjectName(u"voice-earcon-toggle"_s);
    m_chime->setAccessibleName(localized("Send confirmation chime"));
    divider();
    switchRow(localized("Send confirmation chime"),
              caption(localized("Plays a soft local chime when a voice message lands. Respects Mute.")), m_chime);

    // activated comes from user choices and not from items set in code, so refresh() can refill
    // the pickers without writing to the preferences. The item data carries the value itself, so
    // no handler depends on the order of the list.
    connect(m_engine, &QComboBox::activated, this, [this](int index) {
        m_services.prefs->setEngine(m_engine->itemData(index).value<Engine>());
    });
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_services.prefs->setWhisperModel(m_model->itemData(index).value<Kind>());
    });
    connect(m_cooldown, &QComboBox::activated, this, [this](int index) {
        m_services.prefs->setAutoSendCooldownSeconds(m_cooldown->itemData(index).toDouble());
    });
    connect(m_handsFree, &MacSwitch::flipped, prefs, &MacVoiceInputPrefs::setHandsFreeVADEnabled);
    connect(m_chime, &MacSwitch::flipped, prefs, &MacVoiceInputPrefs::setSendEarconEnabled);
    // Turns slider steps back into seconds: position 30 gives 30 / 20 = 1.5 s. The preference's
    // change signal then brings refresh(), which updates the caption as the slider moves.
    connect(m_silence, &QSlider::valueChanged, this, [this](int twentieths) {
        m_services.prefs->setHandsFreeSilenceSeconds(double(twentieths) / SilenceSteps);
    });
    connect(m_cancel, &QAbstractButton::clicked, m_services.store, &MacWhisperModelStore::cancelDownload);
    connect(m_unload, &QAbstractButton::clicked, m_services.stt, &MacLocalSTTManager::unload);
    // The model is read when the button is clicked, not when the rows are built, so the action
    // applies to the current selection.
    connect(m_download, &QAbstractButton::clicked, this,
            [this] { m_services.store->download(m_services.prefs->whisperModel()); });
    connect(m_remove, &QAbstractButton::clicked, this, [this] { confirmRemoval(m_services.prefs->whisperModel()); });
    connect(allow, &QAbstractButton::clicked, this, &MacVoiceInputSettingsControls::allowSpeech);

    connect(prefs, &MacVoiceInputPrefs::engineChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(prefs, &MacVoiceInputPrefs::whisperModelChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(prefs, &MacVoiceInputPrefs::autoSendCooldownSecondsChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(prefs, &MacVoiceInputPrefs::handsFreeVADEnabledChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(prefs, &MacVoiceInputPrefs::handsFreeSilenceSecondsChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(prefs, &MacVoiceInputPrefs::sendEarconEnabledChanged, this, &MacVoiceInputSettingsControls::refresh);
    // The signals in this loop share one member-pointer type, as a braced list in a range-for
    // requires.
    for (const auto changed : {&MacWhisperModelStore::installedChanged, &MacWhisperModelStore::downloadingChanged,
                               &MacWhisperModelStore::downloadErrorChanged})
        connect(services.store, changed, this, &MacVoiceInputSettingsControls::refresh);
    connect(services.store, &MacWhisperModelStore::progressChanged, this, &MacVoiceInputSettingsControls::refresh);
    connect(services.stt, &MacLocalSTTManager::isModelLoadedChanged, this, &MacVoiceInputSettingsControls::refresh);
    // The captions, picker items and switch states made above are still empty or at their
    // defaults, and optional rows are not yet hidden; this first pass sets them all.
    refresh();
}

// The text column has stretch 1 and takes the spare width, while the control keeps its size at the
// trailing edge. The row is appended to m_column here, so callers must not add it again.
QWidget* MacVoiceInputSettingsControls::titledRow(const QString& title, MacTextLabel* caption, QWidget* control)
{
    auto* row = new MacVoiceSettingsRow;
    row->contentLayout()->addLayout(textColumn(TitleSpacing, VoiceTextStyles::rowText(title), caption), 1);
    row->contentLayout()->addSpacing(MacVoiceSettingsRow::LeastGap);
    row->contentLayout()->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_column->addWidget(row);
    return row;
}

QWidget* MacVoiceInputSettingsControls::switchRow(const QString& title, MacTextLabel* caption, MacSwitch* toggle)
{
    auto* row = new MacVoiceSettingsRow;
    row->contentLayout()->addLayout(textColumn(TitleSpacing, VoiceTextStyles::rowText(title), caption), 1);
    row->contentLayout()->addWidget(toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_column->addWidget(row);
    return row;
}

// All four action buttons go into one row, and refreshStatus() shows those that fit the model's
// state. The pointers set here are connected later in build(), so this must run before the
// connections.
QWidget* MacVoiceInputSettingsControls::buildStatusRow()
{
    auto* row = new MacVoiceSettingsRow;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(StatusSpacing);
    m_statusLine = caption(QString());
    m_progress = new QProgressBar;
    // Thousandths give the bar finer movement than the whole percentages in the text.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(localized("Download progress"));
    m_errorLine = caption(QString(), MacPalette::danger);
    m_errorLine->setObjectName(u"whisper-download-error"_s);
    texts->addWidget(m_statusLine);
    texts->addWidget(m_progress);
    texts->addWidget(m_errorLine);
    row->contentLayout()->addLayout(texts, 1);
    row->contentLayout()->addSpacing(MacVoiceSettingsRow::LeastGap);
    m_cancel = button(localized("Cancel"), u"whisper-cancel-download"_s);
    m_unload = button(localized("Unload"), u"whisper-unload"_s);
    m_remove = button(localized("Remove"), u"whisper-remove-model"_s);
    m_download = button(localized("Download"), u"whisper-download-model"_s);
    for (MacButton* action : {m_cancel, m_unload, m_remove, m_download})
        row->contentLayout()->addWidget(action, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_column->addWidget(row);
    return row;
}

// Appends the line at the current end of the column, so it has to be called just before the row it
// separates.
QWidget* MacVoiceInputSettingsControls::divider()
{
    auto* line = new MacRowDivider;
    m_column->addWidget(line);
    return line;
}

// Sets everything from the preferences and services rather than from the signal that arrived, so
// one slot serves all of them and repeated calls do no harm. It needs the widgets made by build().
void MacVoiceInputSettingsControls::refresh()
{
    const MacVoiceInputPrefs& prefs = *m_services.prefs;
    const Engine engine = prefs.engine();
    m_engineCaption->setText(m_services.stt->isModelLoaded() ? localized("Whisper loaded · unloads after 5 min idle")
                                                             : localized("0 MB idle · loads only while dictating"));
    QList<MacPicker::Item> engines;
    for (const Engine choice : MacVoiceInputPrefs::AllEngines)
        engines.append({MacVoiceInputPrefs::displayName(choice), QVariant::fromValue(choice)});
    m_engine->setItems(engines, QVariant::fromValue(engine));

    // The automatic engine shows the Whisper rows as well as the live words row, since it is
    // accepted by both tests.
    const bool whisper = engine == Engine::automatic || engine == Engine::whisper;
    for (QWidget* row : std::as_const(m_whisperRows))
        showIf(row, whisper);
    // The offer stands while permission has not been decided. Once the user has answered, either
    // way, m_speechNotDetermined is false and the row goes.
    const bool liveWords = (engine == Engine::automatic || engine == Engine::apple) && !m_speechAuthorized
                           && m_speechNotDetermined;
    for (QWidget* row : std::as_const(m_liveWordsRows))
        showIf(row, liveWords);
    // The status widgets are hidden for other engines, so their update is skipped; switching back
    // to a Whisper engine refreshes them then.
    if (whisper)
        refreshStatus();

    QList<MacPicker::Item> cooldowns;
    for (const CooldownOption& option : cooldownOptions(prefs.autoSendCooldownSeconds()))
        cooldowns.append({option.label, option.seconds});
    m_cooldown->setItems(cooldowns, prefs.autoSendCooldownSeconds());

    m_handsFree->setOn(prefs.handsFreeVADEnabled());
    // The number follows the default locale with the fewest digits that represent it exactly, so
    // 1.5 reads "1.5" or "1,5".
    m_handsFreeCaption->setText(localized("Stops tap-to-talk after ~%1 s of quiet.")
                                    .arg(QLocale().toString(prefs.handsFreeSilenceSeconds(), 'g',
                                                            QLocale::FloatingPointShortest)));
    showIf(m_silenceRow, prefs.handsFreeVADEnabled());
    {
        // Without the blocker, setValue() would emit valueChanged and write the rounded position
        // back. A stored 1.23 s becomes 24.6 steps, shown at 25, and would be changed to 1.25 s
        // merely by being displayed.
        const QSignalBlocker quiet(m_silence);
        m_silence->setValue(int(std::round(prefs.handsFreeSilenceSeconds() * SilenceSteps)));
    }
    m_chime->setOn(prefs.sendEarconEnabled());
}

// Describes the selected model in one of three states, tested in this order: being downloaded,
// installed, or not downloaded. Status text and buttons both follow from the same two flags, so
// they cannot disagree.
void MacVoiceInputSettingsControls::refreshStatus()
{
    const MacWhisperModelStore& store = *m_services.store;
    const Kind model = m_services.prefs->whisperModel();
    QList<MacPicker::Item> models;
    for (const Kind kind : MacVoiceInputPrefs::AllWhisperModels)
        models.append({MacVoiceInputPrefs::displayName(kind), QVariant::fromValue(kind)});
    m_model->setItems(models, QVariant::fromValue(model));
    // Locked during a download, so the user cannot select a different model here while the row is
    // reporting progress.
    m_model->setEnabled(!store.downloading());

    // Compares with the selected model, so a download of some other kind does not count and the
    // row then reports whether the selected one is installed.
    const bool downloadingThis = store.downloading() == model;
    const bool installed = store.installed().contains(model);
    if (downloadingThis) {
        m_statusLine->setText(localized("Downloading %1… %2%")
                                  .arg(MacVoiceInputPrefs::modelFileName(model),
                                       QString::number(percentage(store.progress()))));
        // Scaled by the bar's own maximum of 1000: progress 0.426 sets 426, while the text beside
        // it says 43%.
        m_progress->setValue(int(std::round(store.progress() * m_progress->maximum())));
    } else if (installed) {
        m_statusLine->setText(localized("Installed in ~/.local/share/Corvane/models"));
    } else {
        m_statusLine->setText(localized("Not downloaded · Apple On-Device or Hub used until installed"));
    }
    showIf(m_progress, downloadingThis);
    m_errorLine->setText(store.downloadError().value_or(QString()));
    // The error is independent of the three states, so it can stand under a status line such as
    // the one for a model not downloaded.
    showIf(m_errorLine, store.downloadError().has_value());
    showIf(m_cancel, downloadingThis);
    // The conditions leave Cancel alone during a download, Remove for an installed model with
    // Unload beside it while a model is loaded, and Download otherwise.
    showIf(m_unload, !downloadingThis && installed && m_services.stt->isModelLoaded());
    showIf(m_remove, !downloadingThis && installed);
    showIf(m_download, !downloadingThis && !installed);
}

// Removes nothing itself; it presents a question whose commit does the work if the user agrees.
void MacVoiceInputSettingsControls::confirmRemoval(Kind kind)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    // Without a panel there is nowhere to ask, so the request is dropped and the model is kept.
    if (!panel)
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Remove %1?").arg(MacVoiceInputPrefs::displayName(kind));
    confirmation.message =
        localized("This deletes the downloaded Whisper model from this Mac. You can download it again later.");
    confirmation.confirm = localized("Remove");
    confirmation.cancel = localized("Cancel");
    confirmation.destructive = true;
    // The commit may run after these controls are gone, so it holds its own guarded pointers and
    // not this widget. The kind is copied, so a selection changed while the question is open does
    // not alter which model is removed.
    confirmation.commit = [stt = m_services.stt, store = m_services.store, kind] {
        // Unloading comes first, so the model is no longer in use when its download is discarded.
        // Each pointer is checked separately because either object may have been destroyed
        // meanwhile.
        if (stt)
            stt->unload();
        if (store)
            store->discard(kind);
    };
    panel->present(std::move(confirmation));
}

void MacVoiceInputSettingsControls::allowSpeech()
{
    // The consent is asked and stored at once here; nothing is awaited.
    MacOnDeviceRecognition& recognition = *m_services.recognition;
    // Both flags are renewed together, as refresh() tests them together. No change signal is
    // connected for the permission, so the explicit refresh is what removes the row after an
    // answer.
    m_speechAuthorized = recognition.requestAuthorization();
    m_speechNotDetermined = recognition.isNotDetermined();
    refresh();
}
