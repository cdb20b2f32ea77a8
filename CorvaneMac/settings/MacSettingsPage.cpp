#include "settings/MacSettingsPage.h"

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "live/MacHubModel.h"
#include "settings/MacSoundSettingsModel.h"
#include "voices/MacDisclosureHeader.h"
#include "voices/MacVoiceSettingsModel.h"
#include "voices/MacVoiceSettingsSection.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal Padding = 16;

}  // namespace

MacSettingsPage::MacSettingsPage(MacHubModel* hub, MacPushToTalk* talk, bool showsVoices, bool showsDesign,
                                 MacSoundSettingsModel* sound, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_showsVoices(showsVoices)
    , m_showsDesign(showsDesign)
    , m_voiceSettings(new MacVoiceSettingsModel(hub, MacVoiceSettingsModel::standardServices(), this))
    , m_sound(sound ? sound : new MacSoundSettingsModel(this))
    , m_voicesOpen(new MacDisclosureFlag(showsVoices, this))
    , m_agentsOpen(new MacDisclosureFlag(false, this))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop);
    if (m_hub) {
        m_voicesSection = new MacVoiceSettingsSection(m_voiceSettings, m_hub, m_voicesOpen, m_agentsOpen);
        column->addWidget(m_voicesSection);
        connect(m_hub, &MacHubModel::pairingChanged, m_voiceSettings, &MacVoiceSettingsModel::resetForPairing);
    }
    column->addStretch(1);
    MacEnvironment::observe(content, [content, column] {
        const int padding = qRound(MacControlEnvironment::of(content).scaled(Padding));
        column->setContentsMargins(padding, padding, padding, padding);
    });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settings-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Clear all through: the panel's surface shows.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
}

MacSettingsPage::~MacSettingsPage()
{
    m_load.cancel();
}

void MacSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_voiceSettings->setSettingsVisible(true);
    if (!m_hub)
        return;
    m_load.cancel();
    m_load = AsyncTask::startNow("settings voice load", [model = m_voiceSettings](CancelToken token) {
        return model->load(true, std::move(token));
    });
}

void MacSettingsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_load.cancel();
    m_voiceSettings->setSettingsVisible(false);
    m_voiceSettings->stopPreview();
    m_voiceSettings->endLanguageCooldown();
}
