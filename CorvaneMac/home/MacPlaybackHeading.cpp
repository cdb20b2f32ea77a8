/*
 * Lays out the top of the home page and keeps it in step with the hub: a face beside a column of
 * texts, with a route line under both. Two paths lead to a redraw: present() stores new inputs,
 * and an environment change re-reads fonts, layout and panel. Both end in refresh(), which derives
 * texts, icons and the route line from the hub and the stored inputs and hands them to the child
 * widgets. The heading connects to no hub signal itself, so the host has to call present() for a
 * hub change to show promptly. The children live as long as the heading, except the waveform and
 * the two icons, which are replaced when their size or kind changes.
 */
#include "home/MacPlaybackHeading.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacSymbol.h"
#include "design/MacTransition.h"
#include "design/PlainText.h"
#include "home/MacTalkFace.h"
#include "home/MacVoiceWaveform.h"
#include "home/detail/HeadingParts.h"
#include "hub/AgentRuntime.h"
#include "live/MacHubModel.h"
#include "live/SessionLookup.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacDeviceIcon.h"
#include "speaker/MacModelIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;

// Only values passed to the environment's font() or scaled() in refreshEnvironment() can follow
// its scale: the point sizes, the row heights and the waveform's height. The face, the two icons
// and the gaps keep these numbers as they are.
constexpr qreal FaceSide = 80;
constexpr int ColumnSpacing = 8;
constexpr int RowSpacing = 14;
constexpr int TextSpacing = 3;
constexpr qreal LabelPoints = 11.5;
constexpr qreal LabelHeight = 15;
constexpr qreal LabelGap = 5;
constexpr qreal TitlePoints = 17;
constexpr qreal TitleHeight = 22;
constexpr qreal DetailPoints = 12;
constexpr qreal IconRowHeight = 18;
constexpr qreal IconGap = 6;
constexpr double ModelIconSize = 15;
constexpr double DeviceIconSize = 14;
constexpr qreal WaveformHeight = 24;
constexpr int WaveformSamples = 36;
constexpr int WaveformTop = 2;
// The big face grows from this much of its size at its leading edge as it comes in.
constexpr qreal FaceAwayScale = 0.86;

}  // namespace

// Members are built in the order the header declares them, and several take an earlier one as
// parent or target: m_thirdRow before m_detail and m_iconRow, m_iconRow before m_iconDot,
// m_routeHolder before m_route, and the widgets before their transitions. Moving a declaration in
// the header could hand an uninitialised pointer to a constructor here.
MacPlaybackHeading::MacPlaybackHeading(MacHubModel& hub, MacPushToTalk& talk, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_face(new MacTalkFace(talk, this))
    , m_label(new HeadingLine(false, this))
    , m_muted(new HeadingMutedSymbol(this))
    , m_title(new HeadingLine(true, this))
    , m_thirdRow(new QWidget(this))
    , m_detail(new HeadingLine(true, m_thirdRow))
    , m_iconRow(new HeadingIconRow(m_thirdRow))
    , m_iconDot(new HeadingIconDot(m_iconRow))
    , m_waveform(nullptr)
    , m_routeHolder(new QWidget(this))
    , m_route(new HeadingLine(true, m_routeHolder))
    , m_faceTransition(new MacTransition(m_face, MacMotion::spring(), {FaceAwayScale, QPointF(0, 0.5)}))
    , m_detailTransition(new MacTransition(m_detail, MacMotion::standard()))
    , m_iconsTransition(new MacTransition(m_iconRow, MacMotion::standard()))
    , m_routeTransition(new MacTransition(m_routeHolder, MacMotion::spring()))
{
    registerAccessibleInterface<MacPlaybackHeading, GroupAccessible>();
    setObjectName(u"home-heading"_s);
    m_label->setObjectName(u"home-heading-label"_s);
    m_title->setObjectName(u"home-heading-title"_s);
    m_title->setAccessibleDescription(localized("Heading"));
    m_detail->setObjectName(u"home-heading-detail"_s);
    m_iconRow->setObjectName(u"home-heading-icons"_s);
    m_route->setObjectName(u"home-under-heading"_s);
    MacTalkFace::Inputs big;
    big.side = FaceSide;
    m_face->setInputs(big);

    // The texts carry the glass text shadow; the face beside them keeps effects of its own.
    m_textColumn = new QWidget(this);
    // m_detail, m_iconRow and m_iconDot come along without being listed, because they are
    // descendants of m_thirdRow.
    for (QWidget* text : std::initializer_list<QWidget*>{m_label, m_muted, m_title, m_thirdRow})
        text->setParent(m_textColumn);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(qRound(LabelGap));
    labelRow->addWidget(m_label, 0);
    labelRow->addWidget(m_muted, 0);
    labelRow->addStretch(1);
    auto* icons = new QHBoxLayout(m_iconRow);
    icons->setContentsMargins(0, 0, 0, 0);
    icons->setSpacing(qRound(IconGap));
    icons->addWidget(m_iconDot, 0, Qt::AlignVCenter);
    // The stretch keeps the icons at the leading edge. refreshIcons() later inserts the brand icon
    // before the dot and the device icon right after it, so the stretch stays last.
    icons->addStretch(1);
    // The detail and the icons share one row, so that one can fade out while the other fades in.
    auto* third = new QGridLayout(m_thirdRow);
    third->setContentsMargins(0, 0, 0, 0);
    third->addWidget(m_detail, 0, 0);
    third->addWidget(m_iconRow, 0, 0);
    // The route line sits in a holder because two things act on it: m_routeTransition works on the
    // holder, the glass shadow on the line inside.
    auto* route = new QVBoxLayout(m_routeHolder);
    route->setContentsMargins(0, 0, 0, 0);
    route->addWidget(m_route);

    m_texts = new QVBoxLayout(m_textColumn);
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(TextSpacing);
    m_texts->addLayout(labelRow);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_thirdRow);
    auto* main = new QHBoxLayout;
    main->setSpacing(RowSpacing);
    main->addWidget(m_face, 0, Qt::AlignTop);
    main->addWidget(m_textColumn, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ColumnSpacing);
    column->addLayout(main);
    column->addWidget(m_routeHolder);

    // m_waveform is still null here; the first refreshEnvironment() makes it, since its height
    // depends on the scale.
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

// Speaking, muted and normal tones let the icons through, and one icon is enough: with a device
// kind but no brand the row still shows, just without the dot.
bool MacPlaybackHeading::showsIcons(const MacHubModel& hub, const MacHeadingText& text, const MacHeadingIcons& icons)
{
    if (MacStripStatus::outputNotice(hub) || text.tone == Tone::listening || text.tone == Tone::problem)
        return false;
    return icons.modelBrand || icons.deviceKind;
}

// The session is looked up among the hub's own sessions only. The merged list, which also holds
// the host's extra sessions, serves just to word the card title.
std::optional<QString> MacPlaybackHeading::routeLine(const MacHubModel& hub, const MacStripStatus& status,
                                                     const std::optional<QString>& talkUnavailable,
                                                     const QList<SessionCard>& merged)
{
    if (talkUnavailable)
        return std::nullopt;
    const std::optional<SessionCard> session = sessionForRecentLine(hub.recent(), hub.sessions());
    if (!session)
        return std::nullopt;
    const std::optional<QString> agent = agentRuntimeLabel(session->agent);
    if (!agent || agent->isEmpty())
        return std::nullopt;
    // Origin and thread must both match, since the same thread ID under another origin is a
    // different session. A status line for origin A, thread 7 hides the route to A/7 but not to
    // B/7, and a status line lacking either value hides nothing.
    if (status.line && status.line->origin && *status.line->origin == session->origin && status.line->threadID
        && *status.line->threadID == session->thread)
        return std::nullopt;
    // Both values go into one arg() call, so a "%2" inside the agent's label is not taken for a
    // placeholder.
    return localized("To %1 · %2", "MacPolish").arg(*agent, MacHeadingText::cardTitle(*session, merged));
}

std::optional<QString> MacPlaybackHeading::recipient(const MacHubModel& hub)
{
    const std::optional<SessionCard> session = sessionForRecentLine(hub.recent(), hub.sessions());
    return session ? agentRuntimeLabel(session->agent) : std::nullopt;
}

// Redraws even when the inputs equal the old ones, because the hub values read in refresh() may
// have changed meanwhile.
void MacPlaybackHeading::present(Inputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

// Speaking and listening use the accent only if the theme has accent colours on, else plain ink; a
// problem keeps the warning colour in either case. The switch has no default, so a compiler that
// checks enum switches can point out a tone added later.
QColor MacPlaybackHeading::labelColour(Tone tone) const
{
    switch (tone) {
    case Tone::speaking:
    case Tone::listening:
        return m_environment.theme.accentColours ? m_environment.colour(m_environment.theme.swatches.accentInk)
                                                 : m_environment.colour(MacPalette::ink);
    case Tone::problem:
        return m_environment.colour(MacPalette::warning);
    case Tone::normal:
    case Tone::muted:
        break;
    }
    return m_environment.colour(MacPalette::ink);
}

// The order matters: m_environment is read first because the fonts, heights and colours below come
// from it, and the layout, the low-resource flag and the panel must be current before the closing
// refresh() uses them.
void MacPlaybackHeading::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_portraitLayout = MacEnvironment::value<MacPanelLayoutKey>(this) == MacPanelLayout::portrait;
    m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
    m_label->setFont(m_environment.font(LabelPoints, QFont::DemiBold));
    m_label->setFixedHeight(qRound(m_environment.scaled(LabelHeight)));
    const int symbolSide = qRound(m_environment.scaled(LabelPoints));
    m_muted->setFixedSize(symbolSide, symbolSide);
    m_title->setFont(m_environment.font(TitlePoints, QFont::Bold));
    m_title->setFixedHeight(qRound(m_environment.scaled(TitleHeight)));
    const QFont small = m_environment.font(DetailPoints, QFont::Normal);
    m_detail->setFont(small);
    m_route->setFont(small);
    // The row and both of its occupants get one height, so swapping the detail for the icons does
    // not move the waveform below.
    const int rowHeight = qRound(m_environment.scaled(IconRowHeight));
    m_thirdRow->setFixedHeight(rowHeight);
    m_detail->setFixedHeight(rowHeight);
    m_iconRow->setFixedHeight(rowHeight);
    // The waveform's height is fixed when it is made: a new scale makes a new one.
    const qreal waveHeight = m_environment.scaled(WaveformHeight);
    // The hint is compared with the rounded-up height: for a scaled height of 26.4, a waveform
    // whose hint is 27 high is kept.
    if (!m_waveform || m_waveform->sizeHint().height() != qCeil(waveHeight)) {
        const bool speaking = m_waveform && m_waveform->isSpeaking();
        // Deleting a widget also takes it out of its layout, so the new waveform becomes the last
        // item of the column again. On the first run the pointer is null and the delete does
        // nothing.
        delete m_waveform;
        m_waveform = new MacVoiceWaveform(waveHeight, WaveformSamples, m_textColumn);
        m_waveform->setObjectName(u"home-waveform"_s);
        m_waveform->setContentsMargins(0, WaveformTop, 0, 0);
        m_waveform->setSpeaking(speaking);
        m_texts->addWidget(m_waveform);
    }
    const MacGlassLevel glass = MacEnvironment::value<MacGlassKey>(this);
    MacGlassTextShadow::apply(m_textColumn, glass);
    MacGlassTextShadow::apply(m_route, glass);
    followPanel(MacEnvironment::value<MacPanelStateKey>(this));
    refresh();
}

// Connects only when follow() returns true and there is a panel. m_panel is a QPointer, so a
// destroyed panel reads as null, which counts as not pinned.
void MacPlaybackHeading::followPanel(MacPanelState* panel)
{
    if (MacEnvironment::follow(m_panel, panel, this) && panel)
        connect(panel, &MacPanelState::pinChanged, this, &MacPlaybackHeading::refresh);
}

// The steps build on each other: the merged sessions feed the text, the icons and the route, and
// showsIcons() needs text and icons ready. The results are kept in members, so the getters report
// what was last drawn.
void MacPlaybackHeading::refresh()
{
    const QList<SessionCard> merged = m_hub.mergedSessions(m_inputs.extraSessions);
    m_text = MacHeadingText::make(m_inputs.status, m_hub, {}, merged);
    m_icons = MacHeadingIcons::make(m_inputs.status, m_hub, {}, m_inputs.machines, merged);
    m_iconsShown = showsIcons(m_hub, m_text, m_icons);
    m_routeLine = routeLine(m_hub, m_inputs.status, m_inputs.talkUnavailable, merged);

    const bool animated = !m_lowResource;
    const QColor secondary = m_environment.colour(MacPalette::inkSecondary);
    m_label->present(m_text.label, labelColour(m_text.tone), animated);
    // The cast holds because the constructor makes m_muted as a HeadingMutedSymbol and nothing
    // replaces it.
    static_cast<HeadingMutedSymbol*>(m_muted)->setColour(labelColour(m_text.tone));
    m_muted->setVisible(m_text.tone == Tone::muted);
    m_title->present(m_text.title.isEmpty() ? u" "_s : m_text.title, m_environment.colour(MacPalette::ink), animated);
    setPlainToolTip(m_title, m_text.title);
    m_detail->present(m_text.detail.isEmpty() ? u" "_s : m_text.detail, secondary, animated);
    // They share one row: the one going makes way before the other comes.
    if (m_iconsShown)
        m_iconsTransition->replace(*m_detailTransition, animated);
    else
        m_detailTransition->replace(*m_iconsTransition, animated);
    refreshIcons();
    if (m_waveform)
        m_waveform->setSpeaking(m_text.tone == Tone::speaking);

    // Pinning hides the route line but leaves m_routeLine set, so pinChanged can bring it back
    // without new inputs.
    const bool pinned = m_panel && m_panel->pin();
    // The line keeps its old words while it fades out.
    if (m_routeLine)
        m_route->present(*m_routeLine, secondary, false);
    m_routeTransition->setShown(m_routeLine && !pinned, animated);
    refreshFace();
}

// An icon is rebuilt only when its brand or kind differs from the one shown; an equal one takes
// neither branch and stays. A value that is gone deletes its icon and resets the pointer, which
// the next call tests.
void MacPlaybackHeading::refreshIcons()
{
    auto* row = static_cast<QHBoxLayout*>(m_iconRow->layout());
    if (m_icons.modelBrand && (!m_modelIcon || m_modelIcon->brand() != *m_icons.modelBrand)) {
        delete m_modelIcon;
        m_modelIcon = new MacModelIcon(*m_icons.modelBrand, ModelIconSize, m_iconRow);
        row->insertWidget(0, m_modelIcon, 0, Qt::AlignVCenter);
    } else if (!m_icons.modelBrand) {
        delete m_modelIcon;
        m_modelIcon = nullptr;
    }
    if (m_icons.deviceKind && (!m_deviceIcon || m_deviceIcon->kind() != *m_icons.deviceKind)) {
        delete m_deviceIcon;
        m_deviceIcon = new MacDeviceIcon(*m_icons.deviceKind, DeviceIconSize, m_iconRow);
        // The place is counted from the dot because the brand icon may be missing: with it the dot
        // is at 1 and the device goes to 2, without it 0 and 1.
        row->insertWidget(row->indexOf(m_iconDot) + 1, m_deviceIcon, 0, Qt::AlignVCenter);
    } else if (!m_icons.deviceKind) {
        delete m_deviceIcon;
        m_deviceIcon = nullptr;
    }
    m_iconDot->setVisible(m_icons.modelBrand && m_icons.deviceKind);
    setPlainToolTip(m_iconRow, m_icons.tooltip);
    m_iconRow->setAccessibleName(m_icons.tooltip);
}

void MacPlaybackHeading::refreshFace()
{
    const bool pinned = m_panel && m_panel->pin();
    // FacePlace is filled by position, so these values must follow the order of its fields; the
    // compiler would not notice the two bools swapped.
    placeFace(*m_face, *m_faceTransition, m_hub,
              {FaceSide, m_inputs.portraitVisible, m_inputs.moving, m_inputs.talkUnavailable}, m_portraitLayout, pinned,
              !m_lowResource);
}

// Uses only its arguments and no heading state, so it can serve a talk face outside this widget.
// The inputs start from defaults on each call, so an input not set here falls back to its default.
void MacPlaybackHeading::placeFace(MacTalkFace& face, MacTransition& transition, const MacHubModel& hub,
                                   const FacePlace& place, bool shown, bool pinned, bool animated)
{
    transition.setShown(shown, animated);
    MacTalkFace::Inputs inputs;
    inputs.portraitVisible = place.portraitVisible;
    inputs.moving = place.moving;
    inputs.side = place.side;
    inputs.unavailable = place.unavailable;
    inputs.recipientName = recipient(hub);
    face.setInputs(inputs);
    face.setEnabled(!place.unavailable);
    // A pinned panel's face is still drawn, but the mouse passes through to what lies beneath.
    face.setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    // The region ends as soon as the face is told to go, without waiting for its transition. An
    // unavailable face that shows stays a region, though it is disabled.
    MacInteractiveRegions::setInteractive(&face, shown && !pinned);
}
