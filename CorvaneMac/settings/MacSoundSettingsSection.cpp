/*
 * Builds the sound controls and keeps them in step with the model. A slider only calls a setter on
 * the model; the model's signals then lead to refresh(), which writes the model's state back to
 * the widgets. Speaking and page activity come from outside through setSpeaking() and setActive(),
 * and affect only the movement of the mix picture. Without a model, a store or values to show, the
 * section hides and leaves its widgets as they were. All widgets but the save notice are built
 * once in the constructor, before the first refresh.
 */
#include "settings/MacSoundSettingsSection.h"

#include "design/MacButton.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "settings/MacSettingsSection.h"
#include "settings/MacSoundMixVisualizer.h"
#include "settings/detail/SoundSectionParts.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "sound/MacSoundSettingsModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace SoundSectionParts;
using Case = MacTapStatus::Case;
using Phase = MacSoundSettingsModel::PreviewPhase;

namespace {

constexpr const char* Table = "MacSound";
constexpr int PreviewSpacing = 4;
constexpr int PreviewRowSpacing = 8;
constexpr qreal UnavailableOpacity = 0.5;

// The voice slider stops here, while the background and muffle sliders go down to 0.
constexpr int LeastVoiceVolume = 10;
constexpr int MostValue = 100;

// Made without a parent; the layout that the caller adds it to gives it one.
MacTextLabel* mutedCaption(const QString& identifier)
{
    auto* label = new MacTextLabel({}, MacTextLabel::Font::callout, MacPalette::inkSecondary);
    label->sized(10, QFont::Normal).unscaled().wrapping();
    label->setObjectName(identifier);
    return label;
}

}  // namespace

MacSoundSettingsSection::MacSoundSettingsSection(MacSoundSettingsModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"sound-settings"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MacSettingsSection(localized("Sound", Table), buildContent()));
    if (model) {
        // The signals all lead to the same full refresh, so their order doesn't matter. A new
        // signal on the model has to join this list, or its change shows only with the next
        // refresh.
        for (const auto changed :
             {&MacSoundSettingsModel::storeChanged, &MacSoundSettingsModel::savedChanged,
              &MacSoundSettingsModel::draftChanged, &MacSoundSettingsModel::statusChanged,
              &MacSoundSettingsModel::previewChanged, &MacSoundSettingsModel::noticeChanged,
              &MacSoundSettingsModel::saveIssueChanged})
            connect(model, changed, this, &MacSoundSettingsSection::refresh);
    }
    // Settles the first state, as no signal may come for values the model already holds.
    refresh();
}

QWidget* MacSoundSettingsSection::buildContent()
{
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Turns a model setter into a slider's callback. The model is tested at each change, not when
    // the row is built.
    const auto edit = [this](void (MacSoundSettingsModel::*setter)(int)) {
        return [this, setter](int value) {
            if (m_model)
                (m_model->*setter)(value);
        };
    };
    m_voice = new SliderRow(localized("Mirel volume", Table), localized("Her voice only. Other apps are not changed.", Table),
                            LeastVoiceVolume, MostValue, edit(&MacSoundSettingsModel::setVoiceVolume));
    m_voice->slider()->setObjectName(u"sound-voice"_s);
    m_background = new SliderRow(localized("Background while speaking", Table),
                                 localized("How much of other apps’ sound remains while she speaks.", Table), 0, MostValue,
                                 edit(&MacSoundSettingsModel::setBackgroundLevel));
    m_background->slider()->setObjectName(u"sound-background"_s);
    m_muffle = new SliderRow(localized("Muffle", Table),
                             localized("Softens the high frequencies of other apps while she speaks.", Table), 0, MostValue,
                             edit(&MacSoundSettingsModel::setMuffle));
    m_muffle->slider()->setObjectName(u"sound-muffle"_s);
    m_mix = new MacSoundMixVisualizer;
    m_status = new StatusLine;
    m_unsaved = mutedCaption(u"sound-unsaved"_s);
    m_unsaved->setText(localized("Unsaved. You hear it now; Save keeps it.", Table));

    // The order here is the order on the page. buildPreviewRow() runs inside the list and sets
    // m_preview, m_progress and m_notice, which refresh() needs. The save notice isn't listed,
    // since refreshSaveIssue() adds it at the end when there is one.
    for (QWidget* part : std::initializer_list<QWidget*>{m_voice, new MacRowDivider, m_mix, m_background,
                                                         new MacRowDivider, m_muffle, new MacRowDivider, m_status,
                                                         buildPreviewRow(), m_unsaved})
        m_column->addWidget(part);
    return content;
}

// Puts the button and its progress at the left of one row, with the notice beneath them. The block
// owns them through its layout.
QWidget* MacSoundSettingsSection::buildPreviewRow()
{
    auto* block = new QWidget;
    m_preview = new MacButton(localized("Preview", Table), MacSecondaryButtonStyle());
    m_preview->setObjectName(u"sound-preview"_s);
    m_preview->setIcon(macSymbol(u"play.fill"_s));
    MacInteractiveRegions::setInteractive(m_preview);
    m_progress = new PreviewProgress;
    m_notice = mutedCaption(u"sound-preview-notice"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(PreviewRowSpacing);
    row->addWidget(m_preview, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(PreviewSpacing);
    column->addLayout(row);
    column->addWidget(m_notice);
    connect(m_preview, &MacButton::clicked, this, &MacSoundSettingsSection::pressPreview);
    return block;
}

QString MacSoundSettingsSection::statusText(const MacTapStatus& status)
{
    // There is no default, so a compiler that checks switches over enums can point out a new case
    // that has no text.
    switch (status.kind) {
    case Case::live:
        if (status.device.isEmpty())
            return localized("Background effect is on.", Table);
        return localized("Background effect is on (%1).", Table).arg(status.device);
    case Case::permission:
        // The same case covers two situations: macOS is asking right now, or the user has to go to
        // the system settings.
        if (status.asking)
            return localized("Waiting for System Audio Recording permission. Allow Corvane Tap when macOS asks.", Table);
        return localized("Corvane Tap needs System Audio Recording permission: Privacy & Security → Screen & System "
                         "Audio Recording.",
                         Table);
    case Case::starting:
        return localized("Background effect is starting…", Table);
    case Case::off:
        return localized("Background effect is off, so other apps aren’t lowered or muffled. Turn it on with \"bgfx\": "
                         "true in config.local.json; these settings apply when it runs.",
                         Table);
    case Case::stopped:
        return localized("Background effect was stopped with corvane-tap off. Run corvane-tap on to start it again.",
                         Table);
    case Case::notRunning:
        return localized("Background effect isn’t running right now. It restarts by itself; if it stays off, run "
                         "corvane doctor.",
                         Table);
    case Case::notInstalled:
        return localized("The background effect isn’t installed on this Mac. Mirel volume still applies.", Table);
    case Case::unsupported:
        return localized("The background effect needs macOS 14.2 or later. Mirel volume still applies.", Table);
    }
    // A promise to the compiler: a kind outside the listed cases would be undefined behaviour, not
    // an empty text.
    Q_UNREACHABLE();
}

QString MacSoundSettingsSection::muffleText(int muffle)
{
    // Zero has a word of its own because the picture, too, draws no filter at 0. The visualizer's
    // accessible value uses this text as well.
    return muffle == 0 ? localized("Off", Table) : QString::number(muffle);
}

QString MacSoundSettingsSection::percentText(int value)
{
    return QString::number(value) + u" %"_s;
}

// Moves a value by one step and limits it only on the side it moves towards, so a value near an
// end lands exactly on it. At the limit `set` is still called, with the limit itself.
void MacSoundSettingsSection::adjust(Adjustment direction, const std::function<void(int)>& set, int lower, int upper,
                                     int value)
{
    switch (direction) {
    case Adjustment::increment:
        set(std::min(value + AdjustmentStep, upper));
        return;
    case Adjustment::decrement:
        set(std::max(value - AdjustmentStep, lower));
        return;
    }
}

bool MacSoundSettingsSection::isTapUnavailable(const MacTapStatus& status)
{
    // Only these two cases rule the effect out on this Mac. When it is off, stopped or not
    // running, the sliders stay usable, since the settings can still be chosen for its next run.
    return status.kind == Case::notInstalled || status.kind == Case::unsupported;
}

MacSoundSettingsModel* MacSoundSettingsSection::model() const
{
    return m_model;
}

void MacSoundSettingsSection::setSpeaking(bool speaking)
{
    if (m_speaking == speaking)
        return;
    m_speaking = speaking;
    // Speaking changes nothing but the movement of the picture, so a full refresh isn't needed.
    refreshLive();
}

void MacSoundSettingsSection::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // The picture stops its frame timer while its page isn't active, and takes the time up again
    // from the clock when it returns.
    m_mix->setActive(active);
}

QWidget* MacSoundSettingsSection::voiceRow() const
{
    return m_voice;
}

QWidget* MacSoundSettingsSection::backgroundRow() const
{
    return m_background;
}

QWidget* MacSoundSettingsSection::muffleRow() const
{
    return m_muffle;
}

QWidget* MacSoundSettingsSection::statusLine() const
{
    return m_status;
}

QWidget* MacSoundSettingsSection::previewProgress() const
{
    return m_progress;
}

bool MacSoundSettingsSection::event(QEvent* event)
{
    // The base class handles the event first, then the refresh sets the visibility that refresh()
    // had to leave alone while there was no parent.
    const bool handled = QWidget::event(event);
    // Leaving itself out needs a parent: without one, showing would open a window of its own.
    if (event->type() == QEvent::ParentChange)
        refresh();
    return handled;
}

void MacSoundSettingsSection::refresh()
{
    // A draft wins over the saved values, so the rows and the picture show unsaved edits at once.
    const std::optional<MacSoundValues> values = !m_model ? std::nullopt : m_model->draft() ? m_model->draft()
                                                                                            : m_model->saved();
    const bool shows = m_model && m_model->store() && values;
    if (parentWidget())
        setVisible(shows);
    // From here on the model is known to exist, which refreshPreview() and refreshSaveIssue() rely
    // on without a test of their own.
    if (!shows)
        return;
    const MacTapStatus& status = m_model->status();
    m_voice->display(values->voiceVolume, percentText(values->voiceVolume));
    m_background->display(values->backgroundLevel, percentText(values->backgroundLevel));
    m_muffle->display(values->muffle, muffleText(values->muffle));
    const bool unavailable = isTapUnavailable(status);
    // The rows keep showing their values while disabled. The voice row stays enabled, because
    // Mirel volume works without the effect.
    m_background->setEnabled(!unavailable);
    m_muffle->setEnabled(!unavailable);
    m_mix->setValues(values->backgroundLevel, values->muffle);
    m_mix->setOpacity(unavailable ? UnavailableOpacity : 1);
    refreshLive();
    m_status->display(status.kind == Case::live, statusText(status));
    refreshPreview();
    m_unsaved->setVisible(m_model->isDirty());
    refreshSaveIssue();
}

// The picture is live during a preview, whatever the tap's status, or while the tap is live and
// she speaks. Speaking alone isn't enough, as nothing is lowered then. The model is tested here
// because setSpeaking() calls this without going through refresh().
void MacSoundSettingsSection::refreshLive()
{
    if (!m_model)
        return;
    const bool previewing = m_model->preview().kind != Phase::Kind::idle;
    m_mix->setLive(previewing || (m_model->status().kind == Case::live && m_speaking));
}

void MacSoundSettingsSection::refreshPreview()
{
    // Every phase but idle counts as running, so the button offers to stop while the preview is
    // still preparing.
    const bool idle = m_model->preview().kind == Phase::Kind::idle;
    const QString title = idle ? localized("Preview", Table) : localized("Stop preview", Table);
    // The title stands for the icon too: both change together when the phase does, and are left
    // alone on the many refreshes that a dragged slider can cause.
    if (m_preview->text() != title) {
        m_preview->setText(title);
        m_preview->setIcon(macSymbol(idle ? u"play.fill"_s : u"stop.fill"_s));
    }
    const std::optional<QString> issue = m_model->sampleIssue();
    // A sample issue blocks only the start. A running preview keeps its button enabled, so it can
    // be stopped.
    m_preview->setEnabled(!(idle && issue));
    // The issue takes the place of the usual help, so the tooltip and the screen reader's
    // description both say why the button is disabled.
    const QString help =
        issue.value_or(localized("Plays the same voice sample over the same music, with these settings.", Table));
    m_preview->setToolTip(help);
    m_preview->setAccessibleDescription(help);
    m_progress->setVisible(m_model->preview().kind == Phase::Kind::preparing);
    // The text is emptied as well as hidden, so an old notice isn't left in the label.
    m_notice->setText(m_model->notice().value_or(QString()));
    m_notice->setVisible(m_model->notice().has_value());
}

void MacSoundSettingsSection::refreshSaveIssue()
{
    const std::optional<QString>& issue = m_model->saveIssue();
    // The notice is replaced rather than edited. When the text changes from one issue to another,
    // the old widget is deleted here and a new one made below in the same call; with the same
    // text, neither branch runs. Deleting a widget also takes it out of its layout, and the null
    // pointer marks it as gone.
    if (m_saveIssue && (!issue || m_saveIssue->text() != *issue)) {
        delete m_saveIssue;
        m_saveIssue = nullptr;
    }
    if (issue && !m_saveIssue) {
        m_saveIssue = new MacPageNotice(*issue);
        m_saveIssue->setObjectName(u"sound-save-issue"_s);
        m_column->addWidget(m_saveIssue);
        // Shown explicitly, because the section may already be visible, and its own earlier show
        // doesn't reach a child added later.
        m_saveIssue->show();
    }
}

// One button serves both ways, decided by the model's phase at the press and not by the button's
// title. From idle it starts a preview; from any other phase, preparing included, it cancels the
// task and then stops the preview.
void MacSoundSettingsSection::pressPreview()
{
    if (!m_model)
        return;
    if (m_model->preview().kind == Phase::Kind::idle) {
        m_model->startPreview();
        return;
    }
    m_model->cancelPreviewTask();
    m_model->stopPreview(std::nullopt);
}
