/*
 * Builds the whole section once and afterwards only shows or hides its parts. Signals from the hub
 * model, the settings model and the disclosure flag lead to one refresh(), which works out each
 * visibility afresh from current values, so the order in which they arrive does not matter.
 * Loading is driven separately: an event filter on the content starts a reload when it is shown,
 * and cancels it and stops the preview when it is hidden. The parts must exist before the first
 * refresh(), which uses them without null checks.
 */
#include "voices/MacVoiceSettingsSection.h"

#include "design/MacProgressGlyph.h"
#include "design/MacTextLabel.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/VoicePresenceText.h"
#include "voices/MacAgentVoiceGroup.h"
#include "voices/MacDefaultVoiceGroup.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacSpeechSettingsRows.h"
#include "voices/MacVoiceCard.h"
#include "voices/MacVoiceInputSettingsControls.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/VoiceScrollAnchor.h"
#include "voices/VoiceTextStyles.h"
#include "voices/detail/ShowIf.h"

#include <QEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* DeliveryTable = "MacTalkDelivery";
constexpr int RootSpacing = 7;
constexpr int ContentSpacing = 9;

MacTextLabel* groupHeader(const QString& title)
{
    return VoiceTextStyles::fixedText(title, VoiceTextStyles::BodyPoints, QFont::DemiBold, MacPalette::ink);
}

MacTextLabel* calloutNote(const QString& text, const QString& identifier)
{
    auto* note = VoiceTextStyles::fixedText(text, VoiceTextStyles::CalloutPoints, QFont::Normal, MacPalette::inkSecondary);
    note->setObjectName(identifier);
    note->setWordWrap(true);
    return note;
}

}  // namespace

MacVoiceSettingsSection::MacVoiceSettingsSection(MacVoiceSettingsModel* model, MacHubModel* hub,
                                                 MacDisclosureFlag* showsVoices, MacDisclosureFlag* showsAgents,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_hub(hub)
    , m_showsVoices(showsVoices)
    , m_showsAgents(showsAgents)
    , m_header(new MacDisclosureHeader(localized("Voices"), showsVoices, u"voices-disclosure"_s))
{
    setObjectName(u"voices-section"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(RootSpacing);
    layout->addWidget(m_header);
    // Creates m_content without a parent; the addWidget that follows gives it one, and with it an
    // owner.
    buildContent();
    layout->addWidget(m_content);

    connect(m_showsVoices, &MacDisclosureFlag::openChanged, this, &MacVoiceSettingsSection::refresh);
    // A braced list needs entries of one type, so only signals with the same signature can share
    // this loop; others need a connect of their own.
    for (const auto changed : {&MacHubModel::pairingChanged, &MacHubModel::voiceCatalogChanged,
                               &MacHubModel::stateChanged, &MacHubModel::ownMachineChanged,
                               &MacHubModel::cachedVoiceNameChanged, &MacHubModel::rejectedPairingChanged})
        connect(m_hub, changed, this, &MacVoiceSettingsSection::refresh);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacVoiceSettingsSection::refresh);
    connect(m_model, &MacVoiceSettingsModel::unavailableChanged, this, &MacVoiceSettingsSection::refresh);
    connect(m_model, &MacVoiceSettingsModel::writeDeniedChanged, this, &MacVoiceSettingsSection::refresh);
    connect(m_model, &MacVoiceSettingsModel::languageEditChanged, this, &MacVoiceSettingsSection::refresh);
    // The signals report later changes only, so the starting state has to be applied once by hand.
    refresh();
}

// The reload task holds the model, which this section does not own and which may live on, so the
// task has to be cancelled here.
MacVoiceSettingsSection::~MacVoiceSettingsSection()
{
    m_appear.cancel();
}

void MacVoiceSettingsSection::buildContent()
{
    m_content = new QWidget;
    m_content->setObjectName(u"voices-content"_s);
    // The content is watched, not the section, because opening or closing the disclosure shows and
    // hides just the content.
    m_content->installEventFilter(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ContentSpacing);

    m_readOnly = calloutNote(localized("Preview voices on this Mac. Change voices on your iPhone.", DeliveryTable),
                             u"voices-read-only"_s);
    m_defaultVoices = new MacDefaultVoiceGroup(m_model, m_hub);
    // This plain wrapper carries the scroll anchor and is what refresh() shows or hides, which
    // leaves the agent group inside to manage itself.
    m_agentGroup = new QWidget;
    VoiceScrollAnchor::set(m_agentGroup, u"agent-voices"_s);
    auto* agents = new QVBoxLayout(m_agentGroup);
    agents->setContentsMargins(0, 0, 0, 0);
    m_agents = new MacAgentVoiceGroup(m_model, m_hub, m_showsAgents);
    agents->addWidget(m_agents);
    m_unavailable = calloutNote(localized("Voice settings are unavailable on this hub."), u"voices-unavailable"_s);
    m_loading = new MacProgressGlyph;
    m_loading->setObjectName(u"voices-loading"_s);
    m_loading->setAccessibleName(localized("Loading voice settings"));
    m_speechHeader = groupHeader(localized("Speech"));
    m_speechCard = new MacVoiceCard;
    m_speechRows = new MacSpeechSettingsRows(m_model, m_hub);
    m_speechCard->contentLayout()->addWidget(m_speechRows);
    auto* voiceInputCard = new MacVoiceCard;
    VoiceScrollAnchor::set(voiceInputCard, u"voice-input-stt"_s);
    m_voiceInput = new MacVoiceInputSettingsControls;
    voiceInputCard->contentLayout()->addWidget(m_voiceInput);

    column->addWidget(m_readOnly);
    column->addWidget(m_defaultVoices);
    column->addWidget(m_agentGroup);
    column->addWidget(m_unavailable);
    // An alignment keeps the glyph at its own size; without one the layout would stretch it across
    // the column.
    column->addWidget(m_loading, 0, Qt::AlignLeft);
    column->addWidget(m_speechHeader);
    column->addWidget(m_speechCard);
    // refresh() never toggles this header or its card, so the voice input controls show whenever
    // the content does, even without a catalog.
    column->addWidget(groupHeader(localized("Voice input")));
    column->addWidget(voiceInputCard);
}

void MacVoiceSettingsSection::refresh()
{
    showIf(this, m_hub->pairing().has_value());
    m_header->setSubtitle(defaultVoiceText(m_hub->voiceDisplayName().name));
    showIf(m_content, m_showsVoices->isOpen());

    const bool catalog = m_hub->voiceCatalog().has_value();
    // The note is for a hub that simply does not allow changes from here. A rejected pairing or a
    // denied write also makes canEdit() false, but those two cases keep the note hidden.
    showIf(m_readOnly, catalog && !m_model->canEdit() && !m_model->pairingRejected() && !m_model->writeDenied());
    showIf(m_defaultVoices, catalog);
    showIf(m_agentGroup, catalog);
    // Without a catalog at most one of the note and the glyph shows. If the hub is unreachable and
    // not marked unavailable, neither does.
    showIf(m_unavailable, !catalog && m_model->unavailable());
    showIf(m_loading, !catalog && !m_model->unavailable() && m_hub->reachable());
    const std::optional<MachineInfo>& own = m_hub->ownMachine();
    // Does not depend on the catalog: a known language or a reported summary is enough to show the
    // speech rows.
    const bool speech = m_model->effectiveLanguage() || (own && own->summary);
    showIf(m_speechHeader, speech);
    showIf(m_speechCard, speech);
}

QWidget* MacVoiceSettingsSection::anchor(const QString& name)
{
    return VoiceScrollAnchor::find(this, name);
}

bool MacVoiceSettingsSection::eventFilter(QObject* watched, QEvent* event)
{
    // The events are only observed; passing them on to the base class lets the content handle them
    // as usual.
    if (watched == m_content && event->type() == QEvent::Show)
        contentAppeared();
    else if (watched == m_content && event->type() == QEvent::Hide)
        contentDisappeared();
    return QWidget::eventFilter(watched, event);
}

void MacVoiceSettingsSection::contentAppeared()
{
    // Ends a reload left from an earlier showing, so quick opening and closing never leaves two
    // running.
    m_appear.cancel();
    m_appear = AsyncTask::startNow("voices appear", [model = m_model](CancelToken token) {
        return model->reloadIfUnavailable(std::move(token));
    });
}

void MacVoiceSettingsSection::contentDisappeared()
{
    m_appear.cancel();
    m_model->stopPreview();
}
