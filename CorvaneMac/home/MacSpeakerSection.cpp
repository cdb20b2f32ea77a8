/*
 * Runs the home page's speaker row and holds two free functions for what follows a choice in the
 * picker. Signals that can alter the row lead to refresh(), which works the row out again from the
 * current hub and panel values. A new hub state passes through speakerChanged() first, which
 * compares it with the remembered speaker and may announce it. A click changes only the panel
 * state; the button's open look comes back through the panel's own signal.
 */
#include "home/MacSpeakerSection.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacSymbolLabel.h"
#include "home/detail/SpeakerFoldButton.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QHBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* PolishTable = "MacPolish";
// The placeholder keeps these sizes at every UI scale.
constexpr qreal PlaceholderPoints = 12.5;
constexpr qreal PlaceholderSpacing = 6;
constexpr int PlaceholderPadding = 8;
constexpr int PlaceholderMinimumHeight = 28;

// The id serves as the button's object name and as the focus request it answers. The picker popup
// spells out the same text when it asks for focus, so the two must change together or focus no
// longer returns here after a choice.
const QString FoldFocusID = u"speaker-fold"_s;

}  // namespace

MacSpeakerSection::MacSpeakerSection(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_placeholder(new MacSymbolLabel(u"speaker.slash"_s, QString(),
                                       {PlaceholderPoints, QFont::DemiBold, PlaceholderSpacing, false}, this))
    , m_button(new SpeakerFoldButton(this))
    , m_alert(u"speaker-announcement"_s)
{
    setObjectName(u"speaker-section"_s);
    m_placeholder->setObjectName(u"speaker-placeholder"_s);
    m_placeholder->setContentsMargins(PlaceholderPadding, 0, PlaceholderPadding, 0);
    m_placeholder->setMinimumHeight(PlaceholderMinimumHeight);
    m_button->setObjectName(FoldFocusID);
    m_button->setAccessibleName(localized("Speaker output", PolishTable));
    MacInteractiveRegions::setInteractive(m_button);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_placeholder);
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &MacSpeakerSection::togglePicker);

    connect(hub, &MacHubModel::reachableChanged, this, &MacSpeakerSection::refresh);
    connect(hub, &MacHubModel::errorChanged, this, &MacSpeakerSection::refresh);
    connect(hub, &MacHubModel::changingSpeakerChanged, this, &MacSpeakerSection::refresh);
    connect(hub, &MacHubModel::requestedSpeakerIDChanged, this, &MacSpeakerSection::refresh);
    connect(hub, &MacHubModel::stateChanged, this, [this] {
        speakerChanged();
        refresh();
    });
    // The speaker present at the start is taken over silently. Without this, the first real change
    // afterwards would look like the first speaker ever seen and go unannounced.
    if (const std::optional<HubState>& state = hub->state())
        m_speaker = state->speaker;
    MacEnvironment::observe(this, [this] { followEnvironment(); });
}

// Reachability counts only together with a state: an unreachable hub whose state is still held
// gives `noSpeaker`, not its old speaker. With neither state nor error the answer is `waiting`,
// whether or not the hub is reachable.
MacSpeakerSection::Content MacSpeakerSection::contentFor(bool reachable, bool hasState, bool hasError)
{
    if (reachable && hasState)
        return Content::speaker;
    return !hasState && !hasError ? Content::waiting : Content::noSpeaker;
}

void MacSpeakerSection::followEnvironment()
{
    m_screenReader = MacEnvironment::value<MacScreenReaderKey>(this);
    MacGlassTextShadow::apply(this, MacEnvironment::value<MacGlassKey>(this));
    followPanel(MacEnvironment::value<MacPanelStateKey>(this));
    refresh();
}

void MacSpeakerSection::followPanel(MacPanelState* panel)
{
    if (!MacEnvironment::follow(m_panel, panel, this) || !panel)
        return;
    connect(panel, &MacPanelState::speakerPickerOpenChanged, this, &MacSpeakerSection::refresh);
    connect(panel, &MacPanelState::focusIDChanged, this, &MacSpeakerSection::focusRequested);
}

void MacSpeakerSection::refresh()
{
    const std::optional<HubState>& state = m_hub->state();
    m_content = contentFor(m_hub->reachable(), state.has_value(), m_hub->error().has_value());
    const bool speaker = m_content == Content::speaker;
    m_placeholder->setVisible(!speaker);
    m_button->setVisible(speaker);
    if (!speaker) {
        m_placeholder->setText(m_content == Content::waiting ? localized("Waiting…") : localized("No speaker"));
        return;
    }
    // contentFor() gives `speaker` only when there is a state, so from here on `state` can be
    // dereferenced.
    const QString& id = state->speaker;
    const QString name = id.isEmpty() ? localized("No speaker") : state->deviceDisplayName(id);
    const Device* device = state->device(id);
    // A missing device, or an online value other than true, counts as offline and gets the slashed
    // symbol in the secondary tint. Muting an online speaker takes away only the accent tint; its
    // kind symbol stays.
    const bool online = device && device->online == true;
    SpeakerFoldButton::Face face;
    face.symbol = online ? device->kindBadge().symbol : u"speaker.slash"_s;
    face.symbolTint = online && !state->muted ? SpeakerFoldButton::Tint::accent : SpeakerFoldButton::Tint::secondary;
    face.open = m_panel && m_panel->speakerPickerOpen();
    const std::optional<QString>& requested = m_hub->requestedSpeakerID();
    // The flag alone is not enough, because the next line dereferences the requested id. Only the
    // name moves to the requested device; symbol and tint still describe the current speaker until
    // the state changes.
    face.switching = m_hub->changingSpeaker() && requested.has_value();
    face.name = face.switching ? state->deviceDisplayName(*requested) : name;
    m_button->present(face, !MacEnvironment::value<MacLowResourceKey>(this));

    const QString folding = face.open ? localized("Expanded") : localized("Collapsed");
    // In English this reads, for a device named Kitchen, "Kitchen, Switching…, Collapsed" during a
    // switch and "Kitchen, Collapsed" otherwise.
    const QStringList value = face.switching ? QStringList{face.name, localized("Switching…", PolishTable), folding}
                                             : QStringList{face.name, folding};
    m_button->setAccessibleValue(value.join(u", "_s));
    m_button->setToolTip(face.open ? localized("Fold speakers", PolishTable) : localized("Show speakers", PolishTable));
}

void MacSpeakerSection::togglePicker()
{
    if (!m_panel)
        return;
    if (!m_panel->speakerPickerOpen() && m_panel->focusID() == FoldFocusID)
        m_panel->setFocusID(std::nullopt);
    m_panel->setSpeakerPickerOpen(!m_panel->speakerPickerOpen());
    // Read again after the change, so this holds only when the click closed the picker; the next
    // opening then does not start with the list still expanded.
    if (!m_panel->speakerPickerOpen())
        m_panel->setSpeakersExpanded(false);
}

void MacSpeakerSection::speakerChanged()
{
    const std::optional<HubState>& state = m_hub->state();
    const std::optional<QString> now = state ? std::optional(state->speaker) : std::nullopt;
    if (now == m_speaker)
        return;
    const bool hadOne = m_speaker.has_value();
    // Stored before the conditions below, so a change made while the panel is hidden is used up
    // and not announced late. A speaker that comes back after the state was lost is silent too,
    // since the value before it was none.
    m_speaker = now;
    if (!hadOne || !now || !m_hub->reachable() || !m_panel || !m_panel->visible()
        || m_panel->page() != MacPanelPage::home)
        return;
    const QString text = localized("Speaker: %1.").arg(state->deviceDisplayName(*now));
    if (m_alert.post(m_screenReader, text))
        Q_EMIT announced(text);
}

void MacSpeakerSection::focusRequested(const std::optional<QString>& id)
{
    // While the placeholder shows, the button is hidden, so a request for it is left unanswered.
    if (id == FoldFocusID && m_content == Content::speaker)
        m_button->setFocus(Qt::OtherFocusReason);
}

void foldSpeakers(MacPanelState& panel, MacAppearancePreferences* appearance)
{
    panel.setSpeakerPickerOpen(false);
    panel.setSpeakersExpanded(false);
    if (appearance)
        appearance->saveFlag(MacAppearanceFlag::speakersFolded, true);
}

// The parameters are taken by value so that the coroutine's frame owns them: a reference to a
// caller's string could be gone before the wait on switchSpeaker() ends.
QCoro::Task<> switchChosenSpeaker(QPointer<MacHubModel> hub, Pairing pairing, QString id, CancelToken token)
{
    if (!hub || token.isCancelled() || hub->pairing() != pairing)
        co_return;
    co_await hub->switchSpeaker(id);
}
