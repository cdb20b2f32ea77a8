/*
 * Builds the floating card from its child widgets, keeps them in step with a State value and lays
 * them out for the compact or large size. setState compares old and new state and refreshes the
 * parts concerned, while changes of theme, transparency and contrast come in through an
 * environment observer. Clicks go out through the model's hooks. Each layout ends by scheduling a
 * report of the face and pin rectangles to the targets callback. Text is styled first and fitted
 * later, during layout, because line breaks depend on the width.
 */
#include "strip/MacFloatingContent.h"

#include "design/AccessibleFactory.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSymbol.h"
#include "design/MacTextLabel.h"
#include "design/PlainText.h"
#include "platform/StringTable.h"
#include "speaker/PerimeterLight.h"
#include "speaker/PerimeterLightOverlay.h"
#include "strip/MacFloatingGrip.h"
#include "strip/MacFloatingModel.h"
#include "strip/MacGripDots.h"
#include "strip/detail/FaceButton.h"

#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const char* const FloatingTable = "MacFloating";

// The padding round the card's content.
constexpr int Leading = 18;
constexpr int Trailing = 10;
constexpr int Top = 12;
constexpr int Bottom = 12;
constexpr int ButtonSide = 26;
constexpr int ButtonSpacing = 4;
constexpr int StatusSpacing = 3;
// Equals the compact row: the face is 56 high, and so are two buttons with their gap, 26 + 4 + 26.
// Changing one of these means changing the others.
constexpr int CompactStatusHeight = 56;
constexpr QSize GripFrame(16, 24);
constexpr QPoint GripPlace(2, 4);
constexpr qreal PressedLabelOpacity = 0.6;

// The sizes that differ between the compact and the large card.
struct Metrics {
    int face;
    int faceSpacing;  // between the face, the status and the buttons
    int statusTop;    // extra room above the status
    qreal titlePoints;
    int titleLines;
    qreal subtitlePoints;
    int subtitleLines;
};

// The values stand in the field order of Metrics, so a new field needs its value at the same place
// in both rows.
Metrics metrics(MacFloatingPrefs::Size size)
{
    if (size == MacFloatingPrefs::Size::large)
        return {100, 12, 4, 15, 3, 12.5, 4};
    return {56, 10, 0, 13, 2, 11, 2};
}

// A borderless button: its label in secondary ink, or, for the accent look, in the accent ink on
// the accent wash (ink on the card colour without accent colours). Pressed, the label dims.
struct FloatingButtonStyle {
    qreal points = 12;
    QFont::Weight weight = QFont::Medium;
    bool accent = false;
    qreal cornerRadius = 0;

    // Works the look out afresh from the state and environment passed in, so a change of theme
    // needs no reset. Disabled wins over pressed, and both change the label alone: an accent fill
    // stays as it is.
    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const
    {
        MacButtonFace face;
        face.font = macFont(points, weight);
        face.cornerRadius = cornerRadius;
        const MacTheme& theme = environment.theme;
        if (accent) {
            face.label = theme.accentColours ? environment.colour(theme.swatches.accentInk)
                                             : environment.colour(MacPalette::ink);
            face.fill = theme.accentColours ? environment.colour(theme.swatches.accentWash)
                                            : environment.colour(MacPalette::canvas);
        } else {
            face.label = environment.colour(MacPalette::inkSecondary);
        }
        if (!state.enabled)
            face.label = environment.disabledLabel();
        else if (state.pressed)
            face.label = withOpacity(face.label, PressedLabelOpacity);
        return face;
    }
};

MacPaletteColour paletteColour(const MacAdaptiveColour& colour)
{
    return {colour.light.rgba(), colour.dark.rgba()};
}

// An empty list counts as dark, like one of zeros.
bool lit(const QList<double>& pools)
{
    return std::any_of(pools.cbegin(), pools.cend(), [](double level) { return level > 0; });
}

// The title heads the card; read as one with the subtitle, the pair is the heading. Listening,
// it changes with every word heard.
class StatusTextAccessible final : public CombinedAccessible {
public:
    explicit StatusTextAccessible(MacFloatingStatusText* text) : CombinedAccessible(text, QAccessible::Heading) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = CombinedAccessible::state();
        // Read from the widget at each query, so it cannot lag behind the status. The cast holds
        // because the constructor accepts nothing but a MacFloatingStatusText.
        state.animated = static_cast<const MacFloatingStatusText*>(widget())->status().listening;
        return state;
    }
};

}  // namespace

// Status -------------------------------------------------------------------------------------------

MacFloatingStatusText::MacFloatingStatusText(QWidget* parent)
    : QWidget(parent)
    , m_title(new MacTextLabel(QString(), MacTextLabel::Font::headlineSemibold, MacPalette::ink, this))
    , m_subtitle(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary, this))
{
    registerAccessibleInterface<MacFloatingStatusText, StatusTextAccessible>();
    setObjectName(u"floating-status"_s);
    m_title->setObjectName(u"floating-title"_s);
    m_subtitle->setObjectName(u"floating-subtitle"_s);
    for (MacTextLabel* label : {m_title, m_subtitle}) {
        label->unscaled();
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

// Stores the status and sets fonts, colours and the accessible name, but leaves the labels' text
// alone. That text depends on the width, so place must follow whenever the status or size changes;
// it measures with the fonts set here.
void MacFloatingStatusText::setStatus(const MacFloatingStatus& status, MacFloatingPrefs::Size size,
                                      const MacTheme& theme)
{
    m_size = size;
    m_status = status;
    const Metrics sizes = metrics(size);
    m_title->sized(sizes.titlePoints, QFont::DemiBold);
    m_subtitle->sized(sizes.subtitlePoints, QFont::Normal);
    m_subtitle->setVisible(!status.subtitle.isEmpty());
    const bool accent = (status.listening || status.speaking) && theme.accentColours;
    m_title->setColour(accent ? paletteColour(theme.swatches.accentInk) : MacPalette::ink);
    // Uses the whole title and subtitle, not the fitted text, so a screen reader also gets the
    // words an ellipsis hides.
    setAccessibleName(status.subtitle.isEmpty() ? status.title : status.title + u", "_s + status.subtitle);
}

// Wraps the text itself so that it knows the number of lines and can end the last one with an
// ellipsis. If three lines are allowed and five are needed, two are kept as wrapped and the third
// holds the rest, shortened. No text or no lines gives an empty result of height 0, which place
// treats as nothing to show.
MacFloatingStatusText::Fitted MacFloatingStatusText::fitted(const QString& text, const QFont& font, int width,
                                                            int lines)
{
    Fitted fit;
    if (lines <= 0 || text.isEmpty())
        return fit;
    QTextLayout layout(text, font);
    QStringList shown;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop for text
    // that fits.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With one line allowed this holds on the first round, and the whole text is elided to the
        // width.
        if (shown.size() == lines - 1) {
            // The last line takes the rest, cut short with an ellipsis when it does not fit.
            shown << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimming takes off the space at which the line was wrapped.
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Explicit breaks make the label show the same lines as were measured here.
    fit.text = shown.join(u'\n');
    fit.height = int(shown.size()) * QFontMetrics(font).lineSpacing();
    return fit;
}

// Fits both texts to the area's width, then sizes this widget to the result. The title is fitted
// first because its height decides how many subtitle lines a capped status has left.
void MacFloatingStatusText::place(const QRect& area, bool capped)
{
    const Metrics sizes = metrics(m_size);
    const int width = area.width();
    const Fitted title = fitted(m_status.title, m_title->font(), width, sizes.titleLines);
    int subtitleLines = sizes.subtitleLines;
    if (capped) {
        // The title comes first: the compact subtitle keeps the whole lines left under it.
        const int spacing = QFontMetrics(m_subtitle->font()).lineSpacing();
        // With a title 32 high and a subtitle spacing of 14, (56 - 32 - 3) / 14 leaves one line; a
        // title 16 high leaves two. The division drops a partial line, and a result of 0 or less
        // makes fitted return nothing, so the subtitle disappears.
        subtitleLines = std::min(subtitleLines, (CompactStatusHeight - title.height - StatusSpacing) / spacing);
    }
    const Fitted subtitle = fitted(m_status.subtitle, m_subtitle->font(), width, subtitleLines);
    m_title->setText(title.text);
    m_subtitle->setText(subtitle.text);
    // The labels stand as tall as they draw their lines.
    const int titleHeight = title.text.isEmpty() ? 0 : std::max(title.height, m_title->sizeHint().height());
    const int subtitleHeight =
        subtitle.text.isEmpty() ? 0 : std::max(subtitle.height, m_subtitle->sizeHint().height());
    // The gap counts only with a subtitle under it; otherwise a lone title would be centred too
    // high.
    const int height = titleHeight + (subtitleHeight > 0 ? StatusSpacing + subtitleHeight : 0);
    // A capped status is centred in its row, so text 40 high in a row of 56 starts 8 down. The
    // large card keeps it at the top.
    const int top = capped ? area.top() + (area.height() - height) / 2 : area.top();
    setGeometry(area.left(), top, width, height);
    m_title->setGeometry(0, 0, width, titleHeight);
    m_subtitle->setGeometry(0, titleHeight + StatusSpacing, width, subtitleHeight);
}

// Card ---------------------------------------------------------------------------------------------

MacFloatingContent::MacFloatingContent(MacFloatingModel& actions, std::function<void(const Targets&)> targets,
                                       std::function<double()> uptime, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_targets(std::move(targets)), m_uptime(std::move(uptime))
{
    registerAccessibleInterface<MacFloatingContent, GroupAccessible>();
    setObjectName(u"floating-card"_s);
    setAccessibleName(u"Corvane"_s);
    // Comes before the observer and the refresh calls, which all use the child widgets.
    buildControls();
    // A theme change alters colours without altering the state, so the texts are refreshed by
    // force, with the current state standing in for the old one. The environment is read before
    // the refreshes that use it.
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_reduceTransparency = MacEnvironment::value<MacReduceTransparencyKey>(this);
        m_increasedContrast = MacEnvironment::value<MacIncreasedContrastKey>(this);
        refreshFill();
        refreshTexts(m_state, true);
    });
    // setState ignores a state equal to the current one, so a card that is first given default
    // values would stay unstyled. Each part is therefore set up once here, by force where a
    // comparison would skip it.
    const State first;
    refreshTexts(first, true);
    refreshFace();
    refreshGlow(first, true);
    refreshGrip();
    refreshButtonStyles();
    refreshFill();
    setFixedSize(MacFloatingController::windowSize(m_state.size).toSize());
    layoutCard();
}

MacFloatingContent::~MacFloatingContent() = default;

void MacFloatingContent::buildControls()
{
    m_face = new FaceButton(m_uptime, FaceButton::Scaling::fixed, this);
    m_face->setObjectName(u"floating-face"_s);
    // The hooks are fetched from the model at each click, so hooks set after the card was built
    // are used. The model is held by reference and must outlive the card.
    connect(m_face, &QAbstractButton::clicked, this, [this] { m_actions.hooks().face(); });

    m_status = new MacFloatingStatusText(this);

    m_pin = new MacButton(QString(), FloatingButtonStyle{}, this);
    m_pin->setObjectName(u"floating-pin"_s);
    m_pin->setFixedSize(ButtonSide, ButtonSide);
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_actions.hooks().togglePin(); });
    m_sizeButton = new MacButton(QString(), FloatingButtonStyle{10.5, QFont::DemiBold}, this);
    m_sizeButton->setObjectName(u"floating-size"_s);
    m_sizeButton->setFixedSize(ButtonSide, ButtonSide);
    connect(m_sizeButton, &QAbstractButton::clicked, this, [this] { m_actions.hooks().toggleSize(); });

    m_open = new MacButton(localized("Open Corvane"), FloatingButtonStyle{}, this);
    m_open->setObjectName(u"floating-open"_s);
    m_open->setIcon(macSymbol(u"rectangle.expand.vertical"_s));
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_actions.hooks().openCorvane(); });
    m_hide = new MacButton(localized("Hide", FloatingTable), FloatingButtonStyle{}, this);
    m_hide->setObjectName(u"floating-hide"_s);
    m_hide->setIcon(macSymbol(u"eye.slash"_s));
    connect(m_hide, &QAbstractButton::clicked, this, [this] { m_actions.hooks().close(); });

    m_grip = new MacFloatingGrip(FloatingTable, this);
    m_grip->setFixedSize(GripFrame);
    // The dots are a child of the grip, so they hide and move with it. Their geometry is taken
    // from the grip's rectangle, which is why the grip gets its fixed size first.
    m_dots = new MacGripDots(m_grip);
    m_dots->setGeometry(m_grip->rect());
}

void MacFloatingContent::setState(const State& state)
{
    if (state == m_state)
        return;
    // The new state is stored first because the refresh methods read it from m_state; the old one
    // is passed along just for comparison.
    const State old = std::exchange(m_state, state);
    refreshTexts(old, false);
    // Runs on each change without a comparison, since the portrait takes in many of the state's
    // fields, the time values among them.
    refreshFace();
    refreshGlow(old, false);
    if (old.pinned != state.pinned || old.hovering != state.hovering || old.key != state.key
        || old.interactiveGrip != state.interactiveGrip)
        refreshGrip();
    if (old.pinned != state.pinned || old.size != state.size)
        refreshButtonStyles();
    if (old.reduceTransparencyOverride != state.reduceTransparencyOverride)
        refreshFill();
    // The size is set before the layout, which works from rect(). The resize can run layoutCard as
    // well, but the two layouts still lead to one report of the targets.
    if (old.size != state.size)
        setFixedSize(MacFloatingController::windowSize(state.size).toSize());
    // Pinning counts here because it changes the height of the button column and so the place of
    // the pin. refreshTexts has already run, so the status is fitted with its new fonts.
    if (old.status != state.status || old.size != state.size || old.pinned != state.pinned)
        layoutCard();
}

// Without force, nothing happens unless the status or the size changed. The face button carries
// the status for screen readers: its name is the action a click performs, its value the title.
void MacFloatingContent::refreshTexts(const State& old, bool force)
{
    const MacFloatingStatus& status = m_state.status;
    if (!force && old.status == status && old.size == m_state.size)
        return;
    m_status->setStatus(status, m_state.size, m_environment.theme);

    m_face->setAccessibleName(status.listening ? localized("Stop and review") : localized("Talk", FloatingTable));
    m_face->setAccessibleValue(status.title);
    // The tooltip falls back to the title, so it is not left blank when there is no subtitle.
    const QString help = status.subtitle.isEmpty() ? status.title : status.subtitle;
    setPlainToolTip(m_face, help);
    m_face->setAccessibleDescription(help);
}

void MacFloatingContent::refreshFace()
{
    m_face->setPortrait({qreal(metrics(m_state.size).face), m_state.liveClockVisible, m_state.moving, m_state.cue,
                         m_state.glowVisuals, m_state.elapsed, m_state.playbackEyes, m_state.now, true});
}

void MacFloatingContent::refreshGlow(const State& old, bool force)
{
    // Without visuals the light exists just while some pool is above zero. Pools going from 0 to
    // 0.3 create it, 0.3 to 0.5 keeps it and merely sets new levels, and a return to 0 removes it.
    const bool rebuild = force || old.glowVisuals != m_state.glowVisuals || old.glowEnabled != m_state.glowEnabled
                         || (!m_state.glowVisuals && lit(old.pools) != lit(m_state.pools));
    if (rebuild) {
        // The overlay's switch is fixed for its life: a new state makes a new light.
        delete m_glow;
        // Visuals take precedence over the pools. With neither, the card has no light at all.
        if (m_state.glowVisuals) {
            m_glow = new PerimeterLightOverlay(m_state.glowVisuals, m_state.glowEnabled, CornerRadius, this);
        } else if (lit(m_state.pools)) {
            m_glow = new PerimeterLight(CornerRadius, this);
        }
        if (m_glow) {
            m_glow->setObjectName(u"floating-glow"_s);
            // The light covers the whole card, so without this it would take the clicks meant for
            // the buttons.
            m_glow->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_glow->setGeometry(rect());
            // A child added to a parent already on screen stays hidden until it is shown.
            m_glow->show();
            m_glow->raise();
        }
    }
    // Levels are passed on at each refresh, not just after a rebuild. The cast gives null when
    // there is no light, or one that is not a PerimeterLight.
    if (auto* light = qobject_cast<PerimeterLight*>(m_glow.data()))
        light->setLevels(m_state.pools, m_state.isOpening);
}

void MacFloatingContent::refreshGrip()
{
    m_grip->setVisible(!m_state.pinned);
    // A grip that is not interactive stays in view but lets the mouse through to what lies below.
    m_grip->setAttribute(Qt::WA_TransparentForMouseEvents, !m_state.interactiveGrip);
    // The dots fade by opacity while the grip itself stays visible, so it can still take the mouse
    // when they are not drawn.
    m_dots->setOpacity(m_state.hovering || m_state.key ? 1 : 0);
}

void MacFloatingContent::refreshButtonStyles()
{
    const bool pinned = m_state.pinned;
    // A radius of half the side, 13 for 26, makes the accent fill a circle. The accent look marks
    // the pinned state.
    m_pin->setButtonStyle(FloatingButtonStyle{11, QFont::DemiBold, pinned, ButtonSide / 2.0});
    m_pin->setIcon(pinned ? macSymbol(u"pin.fill"_s) : macSymbolRotated(u"pin"_s, 45));
    m_pin->setAccessibleName(pinned ? localized("Unpin", FloatingTable) : localized("Pin on top", FloatingTable));
    m_pin->setToolTip(pinned ? localized("Unpin. Clicks reach the panel again.", FloatingTable)
                             : localized("Pin on top. Clicks pass through except on the face and this pin.",
                                         FloatingTable));
    const bool large = m_state.size == Size::large;
    m_sizeButton->setIcon(macSymbol(large ? u"arrow.down.right.and.arrow.up.left"_s
                                          : u"arrow.up.left.and.arrow.down.right"_s));
    const QString sizeText = large ? localized("Make compact", FloatingTable) : localized("Expand", FloatingTable);
    m_sizeButton->setAccessibleName(sizeText);
    m_sizeButton->setToolTip(sizeText);
    // A pinned card keeps just the face and the pin as controls, which matches what the pin's
    // tooltip says about clicks. The open and hide buttons also need the large card, the one
    // layout with a row for them.
    m_sizeButton->setVisible(!pinned);
    m_open->setVisible(large && !pinned);
    m_hide->setVisible(large && !pinned);
}

void MacFloatingContent::refreshFill()
{
    // An override, once set, beats the environment's transparency setting in both directions:
    // false keeps the card clear even when the system asks for less transparency. Increased
    // contrast makes it opaque regardless.
    m_opaque = m_state.reduceTransparencyOverride.value_or(m_reduceTransparency) || m_increasedContrast;
    // A null image tells paintEvent to draw nothing, which leaves the card's background clear.
    m_fill = QImage();
    if (m_opaque && !size().isEmpty()) {
        // The canvas colour through the panel's soft edge mask.
        const qreal ratio = devicePixelRatioF();
        // Allocated in device pixels but painted in logical ones: at a ratio of 2, a card of 200
        // by 100 gets an image of 400 by 200, and the edge stays sharp.
        m_fill = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_fill.setDevicePixelRatio(ratio);
        m_fill.fill(Qt::transparent);
        QPainter painter(&m_fill);
        painter.setRenderHint(QPainter::Antialiasing);
        MacPanelEdgeMask::paint(painter, rect(), CornerRadius);
        // SourceIn keeps the alpha already painted and replaces the colour, so the fill takes on
        // the mask's soft edge. The mask has to be painted first.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(rect(), m_environment.colour(MacPalette::surface));
    }
    update();
}

QSize MacFloatingContent::sizeHint() const
{
    return MacFloatingController::windowSize(m_state.size).toSize();
}

void MacFloatingContent::paintEvent(QPaintEvent*)
{
    if (m_fill.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(), m_fill);
}

void MacFloatingContent::resizeEvent(QResizeEvent*)
{
    // The cached fill is made for one size, so it is rebuilt here; the light's geometry has to
    // follow the card as well.
    refreshFill();
    if (m_glow)
        m_glow->setGeometry(rect());
    layoutCard();
}

// Places the children from the current size and pin state, working inwards from the padding. The
// face and the button column fix the left and right bounds, and the status gets the width between
// them.
void MacFloatingContent::layoutCard()
{
    const Metrics sizes = metrics(m_state.size);
    const QRect inner = rect().adjusted(Leading, Top, -Trailing, -Bottom);
    const bool pinned = m_state.pinned;
    const bool large = m_state.size == Size::large;
    const int face = sizes.face;
    const int buttonsHeight = pinned ? ButtonSide : 2 * ButtonSide + ButtonSpacing;
    // Compact: one row, centred; large: a row along the top and the bottom row.
    const int rowHeight = large ? face : std::max(face, buttonsHeight);
    // In the compact card the pinned column is 26 high in a row of 56, so the pin moves down by
    // 15; unpinned, the column fills the row and the offset is 0.
    const int buttonsTop = large ? inner.top() : inner.top() + (rowHeight - buttonsHeight) / 2;
    // QRect::right() is the last column inside the rectangle, not the edge after it, hence the
    // added 1.
    const int buttonsLeft = inner.right() + 1 - ButtonSide;
    m_face->setGeometry(inner.left(), inner.top() + (large ? 0 : (rowHeight - face) / 2), face, face);
    m_pin->move(buttonsLeft, buttonsTop);
    m_sizeButton->move(buttonsLeft, buttonsTop + ButtonSide + ButtonSpacing);
    const int statusLeft = inner.left() + face + sizes.faceSpacing;
    // The large status may use the height down to the bottom padding, less its extra room at the
    // top; the compact one is held to the row.
    const QRect statusArea(statusLeft, inner.top() + sizes.statusTop, buttonsLeft - sizes.faceSpacing - statusLeft,
                           large ? inner.height() - sizes.statusTop : rowHeight);
    m_status->place(statusArea, !large);
    if (large) {
        const int rowTop = inner.top() + face + 6;
        const QSize open = m_open->sizeHint();
        const QSize hide = m_hide->sizeHint();
        m_open->setGeometry(inner.left(), rowTop, open.width(), open.height());
        m_hide->setGeometry(inner.right() + 1 - hide.width(), rowTop, hide.width(), hide.height());
    }
    m_grip->move(GripPlace);
    // Raising the grip first and the light second keeps the light above everything, including the
    // grip.
    m_grip->raise();
    if (m_glow)
        m_glow->raise();
    scheduleTargets();
}

void MacFloatingContent::scheduleTargets()
{
    // At most one report is pending. The zero timer fires once control is back in the event loop,
    // so several layouts in a row are reported once, with the final geometry. It is dropped if the
    // card is destroyed first.
    if (m_targetsScheduled)
        return;
    m_targetsScheduled = true;
    QTimer::singleShot(0, this, &MacFloatingContent::reportTargets);
}

void MacFloatingContent::reportTargets()
{
    // Cleared before the callback, so that a layout the callback causes can schedule a report of
    // its own.
    m_targetsScheduled = false;
    const Targets targets{QRectF(m_face->geometry()), QRectF(m_pin->geometry())};
    // Layouts that move neither the face nor the pin, such as a change of text alone, are not
    // reported. The rectangles are in the card's own coordinates.
    if (m_reported == targets)
        return;
    m_reported = targets;
    m_targets(targets);
}
