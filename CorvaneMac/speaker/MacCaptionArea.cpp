/*
 * Shows a caption model's entries as wrapped, scrolling lines, or a placeholder while no piece is
 * current. Model signals only arm a timer; sync then matches entries to line widgets by id,
 * creates and retires the others, and calls relayout, which sets the positions, content size and
 * scroll range that scrollToCurrent relies on. Scrolling and layout also update the edge fades and
 * let distant lines drop their drawing. m_showing and m_currentId decide which line is current for
 * inks, highlight and anchoring. Fades and scrolling are animated only while the area is visible
 * and not in low-resource mode.
 */
#include "speaker/MacCaptionArea.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacMotion.h"
#include "platform/StringTable.h"
#include "shell/VoicePresenceText.h"
#include "speaker/MacCaptionHighlight.h"
#include "speaker/MacCaptionModel.h"
#include "speaker/detail/CaptionEdgeFade.h"

#include <QAccessibleEvent>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal FontSize = 13.5;
constexpr qreal LineSpacing = 3.5;
constexpr qreal ListSpacing = 6;
constexpr qreal SidePadding = 6;
constexpr qreal VerticalPadding = 5;
constexpr qreal ComeInDistance = 19;  // lines come in from half of this below
constexpr qreal CurrentInkOpacity = 1;
constexpr qreal EarlierInkOpacity = 0.8;
constexpr qreal PlaceholderInkOpacity = 0.82;
// The fades that bring the placeholder and the lines in and take them out.
const QString FadeName = u"caption-fade"_s;
constexpr qreal TallLineMargin = 8;
constexpr qreal MinimumFadedHeight = 28;
constexpr qreal OverflowSlack = 1;
// The model may change far more often than a screen shows frames: the lines follow it at most
// once a frame.
constexpr qint64 FrameMilliseconds = 16;

// Rounds to the nearest, since truncating could lose a millisecond when the product falls just
// below a whole number.
int milliseconds(double seconds)
{
    return int(std::lround(seconds * 1000));
}

// One element "Captions": it reads the lines as its description while a piece is current and
// holds its children (the placeholder) otherwise.
class CaptionAreaAccessible final : public QAccessibleWidget {
public:
    explicit CaptionAreaAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    // The three child queries must agree: while the lines are read as the description, the area
    // reports no children, hands out none and finds none.
    int childCount() const override { return combined() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return combined() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return combined() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description && combined())
            return area()->spokenText();
        return QAccessibleWidget::text(kind);
    }

private:
    const MacCaptionArea* area() const { return static_cast<const MacCaptionArea*>(widget()); }
    bool combined() const { return area()->isShowingPiece(); }
};

}  // namespace

// contentTop is the content's position in the view, so it is negative once scrolled. A view of 100
// over content of 300 at -50 has text hidden on both sides and gets fades of 18 and 15. Content
// that fits within a pixel, or a view under 28 high, gets none.
MacCaptionArea::Fade MacCaptionArea::edgeFade(qreal contentTop, qreal contentHeight, qreal viewHeight)
{
    if (contentHeight <= viewHeight + OverflowSlack || viewHeight < MinimumFadedHeight)
        return {};
    const bool above = contentTop < -OverflowSlack;
    const bool below = contentTop + contentHeight > viewHeight + OverflowSlack;
    return {above ? std::min(0.18 * viewHeight, 22.0) : 0, below ? std::min(0.15 * viewHeight, 18.0) : 0};
}

// A view 100 high gets 16; one 10 high would get 1.6 and is raised to 2.
qreal MacCaptionArea::bottomInset(qreal viewHeight)
{
    return std::clamp(viewHeight * 0.16, 2.0, 18.0);
}

qreal MacCaptionArea::topInset(qreal viewHeight)
{
    return std::clamp(viewHeight * 0.12, 2.0, 14.0);
}

MacCaptionArea::MacCaptionArea(MacCaptionModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_fade(new CaptionEdgeFade(this))
    , m_placeholder(new CaptionLine(m_content))
    , m_highlight(new MacCaptionHighlight(m_content))
    , m_scrollSpring(this)
{
    registerAccessibleInterface<MacCaptionArea, CaptionAreaAccessible>();
    setObjectName(u"home-captions"_s);
    setAccessibleName(localized("Captions", "MacPolish"));
    setFocusPolicy(Qt::NoFocus);
    // It takes whatever room its host offers, down to none.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);

    m_scroll->setObjectName(u"caption-scroll"_s);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // The scroll area takes ownership of the content here, and with it the placeholder, the
    // highlight and the lines made later.
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    // The effect belongs to the viewport, not the content, so the fades stay at the view's edges
    // while the lines move beneath them.
    m_scroll->viewport()->setGraphicsEffect(m_fade);
    // The scroll area gives its content a filled background; the captions lie on the surface.
    m_content->setAutoFillBackground(false);
    m_content->setObjectName(u"caption-content"_s);
    m_placeholder->setObjectName(u"caption-placeholder"_s);
    m_highlight->hide();
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateFade();
        releaseOutOfView();
    });

    m_scrollSpring.setStartValue(0.0);
    m_scrollSpring.setEasingCurve(QEasingCurve::Linear);
    connect(&m_scrollSpring, &QVariantAnimation::valueChanged, this, [this](const QVariant& elapsed) {
        // The animation's value is the seconds since its start, not a position; the spring turns
        // them into progress. From 100 to 300, a progress of 0.5 sets the bar to 200.
        const double progress = MacMotion::spring().progress(elapsed.toDouble());
        m_scroll->verticalScrollBar()->setValue(int(std::lround(m_scrollFrom + (m_scrollTarget - m_scrollFrom) * progress)));
    });
    // Ends exactly on the target, whatever progress the spring gave last.
    connect(&m_scrollSpring, &QVariantAnimation::finished, this,
            [this] { m_scroll->verticalScrollBar()->setValue(m_scrollTarget); });

    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, &MacCaptionArea::sync);
    if (m_model) {
        connect(m_model, &MacCaptionModel::currentChanged, this, &MacCaptionArea::scheduleSync);
        connect(m_model, &MacCaptionModel::formattedEntriesChanged, this, &MacCaptionArea::scheduleSync);
        connect(m_model, &QObject::destroyed, this, &MacCaptionArea::scheduleSync);
    }
    m_placeholder->setText(captionsPlaceholderText(m_voiceName));
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    // Runs at once instead of through the timer, so a piece that is already current has its line
    // from the start. Nothing fades, as the area is not visible yet.
    sync();
}

bool MacCaptionArea::isOpening() const
{
    return m_highlight->isOpening();
}

void MacCaptionArea::setOpening(bool opening)
{
    m_highlight->setOpening(opening);
}

void MacCaptionArea::setVoiceName(const QString& name)
{
    if (name == m_voiceName)
        return;
    m_voiceName = name;
    m_placeholder->setText(captionsPlaceholderText(name));
    // Another name can wrap the placeholder differently, so its height is measured again.
    relayout();
}

void MacCaptionArea::setGutter(qreal gutter)
{
    if (gutter == m_gutter)
        return;
    m_gutter = gutter;
    relayout();
    // A new gutter changes the line width and so the wrapping; the view jumps to the new anchor
    // instead of gliding there from an offset that belonged to the old layout.
    scrollToCurrent(false);
}

QList<const CaptionLine*> MacCaptionArea::lines() const
{
    QList<const CaptionLine*> shown;
    for (const Line& line : m_lines)
        shown.append(line.widget);
    return shown;
}

const CaptionLine* MacCaptionArea::currentLine() const
{
    const Line* current = currentEntry();
    return current ? current->widget : nullptr;
}

MacCaptionArea::Fade MacCaptionArea::fade() const
{
    return {m_fade->top(), m_fade->bottom()};
}

int MacCaptionArea::scrollOffset() const
{
    return m_scroll->verticalScrollBar()->value();
}

// Depends on the heights and tops left by the last relayout. Content of 300 in a view of 100 is
// normally held at its end, offset 200. A current line more than 92 high would lose its beginning
// that way, so its own top becomes the offset, clamped to the scrollable range. The line's settled
// top is used, not the widget's position, which is still lower while the line comes in.
int MacCaptionArea::anchoredOffset() const
{
    const Line* current = currentEntry();
    if (!current)
        return 0;
    const int viewHeight = m_scroll->viewport()->height();
    const int contentHeight = m_content->height();
    const int target = m_currentHeight > viewHeight - TallLineMargin ? int(std::lround(current->top))
                                                                     : contentHeight - viewHeight;
    return std::clamp(target, 0, std::max(0, contentHeight - viewHeight));
}

QString MacCaptionArea::spokenText() const
{
    if (!m_showing)
        return {};
    QStringList texts;
    for (const Line& line : m_lines) {
        // Empty lines are left out so that they add no extra spaces to the joined text.
        if (!line.widget->text().isEmpty())
            texts.append(line.widget->text());
    }
    return texts.join(u' ');
}

bool MacCaptionArea::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing to scroll through while only the placeholder shows.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel && !m_showing)
        return true;
    return QWidget::eventFilter(watched, event);
}

void MacCaptionArea::resizeEvent(QResizeEvent*)
{
    relayout();
    scrollToCurrent(false);
}

void MacCaptionArea::showEvent(QShowEvent*)
{
    relayout();
    scrollToCurrent(true);
}

// The order matters: the style, shadow and inks are all derived from m_environment, dress hands
// the stored style and shadow to each line, and relayout then measures the lines with the new
// font.
void MacCaptionArea::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    const qreal vertical = m_environment.scaled(VerticalPadding);
    m_style = {m_environment.font(FontSize, QFont::Medium), m_environment.scaled(LineSpacing),
               QMarginsF(SidePadding, vertical, SidePadding, vertical)};
    m_shadowOpacity =
        MacGlassTextShadow::opacity(m_environment.glass, MacEnvironment::value<MacPanelFocusedKey>(this));
    m_shadowColour = m_environment.colour(MacPalette::surface);
    m_placeholder->setInk(withOpacity(m_environment.colour(MacPalette::inkSecondary), PlaceholderInkOpacity), false);
    dress(m_placeholder);
    for (const Line& line : std::as_const(m_lines))
        dress(line.widget);
    updateInks(false);
    // The view moves only if the current line's height changed; a mere change of colour leaves the
    // scroll position alone.
    if (relayout())
        scrollToCurrent(true);
}

void MacCaptionArea::scheduleSync()
{
    // Changes that arrive while the timer runs join the pending sync, which reads the model afresh
    // when it fires.
    if (m_syncTimer.isActive())
        return;
    const qint64 since = m_lastSync.isValid() ? m_lastSync.elapsed() : FrameMilliseconds;
    // If 5 ms have passed since the last sync, the next waits 11 ms; after 16 ms or more it runs
    // on the next turn of the event loop.
    m_syncTimer.start(int(std::clamp<qint64>(FrameMilliseconds - since, 0, FrameMilliseconds)));
}

void MacCaptionArea::sync()
{
    // sync may also be called directly, so a pending run is cancelled and the frame interval
    // starts again from here.
    m_syncTimer.stop();
    m_lastSync.start();
    const std::optional<MacCaption> current = m_model ? m_model->current() : std::nullopt;
    const bool showing = current.has_value();
    const QString currentId = showing ? current->id() : QString();
    const bool showingChanged = showing != m_showing;
    // The placeholder goes before the lines come in, and comes back once they have gone.
    if (showingChanged && showing)
        showPlaceholder(false);
    QList<Line> kept;
    if (showing) {
        for (const MacCaptionModel::FormattedEntry& entry : m_model->formattedEntries()) {
            const QString id = entry.id();
            Line line;
            if (Line* shown = findLine(id)) {
                line = *shown;
                // Clearing the old entry's widget marks it as taken over, so the loop below does
                // not retire it. Until m_lines is replaced, its entries may therefore hold null;
                // findLine treats such an entry as not found, so a second entry with the same id
                // would get a line of its own.
                shown->widget = nullptr;
            } else {
                line = {id, makeLine()};
                comeIn(line);
            }
            line.widget->setText(entry.displayText);
            kept.append(line);
        }
    }
    for (const Line& gone : std::as_const(m_lines)) {
        if (gone.widget)
            goAway(gone.widget);
    }
    // Lines that are fading out are no longer listed, so relayout neither moves them nor leaves
    // room for them; they delete themselves when done.
    m_lines = kept;
    // Compared before m_currentId is overwritten.
    const bool pieceChanged = currentId != m_currentId;
    m_currentId = currentId;
    m_showing = showing;
    // Has to follow the goAway calls, because the returning placeholder waits for the fade they
    // left in m_linesLeaving.
    if (showingChanged && !showing)
        showPlaceholder(true);
    updateInks(animates());
    const bool taller = relayout();
    // While a piece stays current, a new text scrolls the view only when it changes that line's
    // height, so someone who scrolled back is not pulled down by every word.
    if (!showing)
        m_scroll->verticalScrollBar()->setValue(0);
    else if (pieceChanged || taller)
        scrollToCurrent(true);
    announceChange();
}

// Places either the placeholder or the lines from top to bottom and returns whether the current
// line's height changed. With no width or height it hides the scroll area and leaves the stored
// heights and positions as they were.
bool MacCaptionArea::relayout()
{
    const QSize offered = size();
    const bool drawn = offered.width() > 0 && offered.height() > 0;
    m_scroll->setVisible(drawn);
    if (!drawn)
        return false;
    m_scroll->setGeometry(rect());
    const qreal viewHeight = offered.height();
    const qreal bottom = bottomInset(viewHeight);
    const int lineWidth = std::max(0, int(std::lround(offered.width() - 2 * m_gutter)));
    qreal y = topInset(viewHeight);
    const qreal before = m_currentHeight;
    if (!m_showing) {
        const int height = m_placeholder->heightForWidth(lineWidth);
        m_placeholder->setGeometry(int(std::lround(m_gutter)), int(std::lround(y)), lineWidth, height);
        y += height + bottom;
        // Reset to 0 so that the first line after the placeholder counts as a change of height.
        m_currentHeight = 0;
    } else {
        const qreal spacing = m_environment.scaled(ListSpacing);
        for (Line& line : m_lines) {
            const int height = line.widget->heightForWidth(lineWidth);
            // A line takes its full height from the start, even while invisible; only the offset
            // added by placeLine changes during the fade, so its neighbours stay put.
            line.top = y;
            line.widget->resize(lineWidth, height);
            placeLine(line);
            if (line.id == m_currentId)
                m_currentHeight = height;
            y += height + spacing;
        }
        // The end of the transcript, which the view keeps at its bottom.
        y += std::max(0.0, bottom - ListSpacing);
    }
    const int contentHeight = int(std::ceil(y));
    m_content->resize(offered.width(), contentHeight);
    // The range must be right before anyone scrolls: the bar clamps values to its range, and an
    // old, shorter one would stop the view above a newly added line.
    m_scroll->verticalScrollBar()->setRange(0, std::max(0, contentHeight - offered.height()));
    // placeLine has already done this for the current line; this call also hides the highlight
    // when no line is current.
    placeHighlight();
    updateFade();
    releaseOutOfView();
    // A current line that became shorter counts as well as one that grew.
    return m_showing && m_currentHeight != before;
}

void MacCaptionArea::placeLine(const Line& line)
{
    // The offset shrinks to nothing as the line appears. With a scaled distance of 19, a line
    // whose top is 20 sits 4.75 lower at half appearance and is moved to 25.
    const qreal offset = (1 - line.appearance) * m_environment.scaled(ComeInDistance) / 2;
    line.widget->move(int(std::lround(m_gutter)), int(std::lround(line.top + offset)));
    line.widget->setOpacity(line.appearance);
    if (line.id == m_currentId)
        placeHighlight();
}

void MacCaptionArea::placeHighlight()
{
    const Line* current = currentEntry();
    const bool shown = current && m_environment.theme.accentColours && !current->widget->text().isEmpty();
    m_highlight->setVisible(shown);
    if (!shown)
        return;
    const int bleed = int(MacCaptionHighlight::Bleed);
    m_highlight->setGeometry(current->widget->geometry().adjusted(-bleed, -bleed, bleed, bleed));
    // Keeps the highlight behind the words, since both are children of the content and overlap.
    m_highlight->stackUnder(current->widget);
    m_highlight->setPresence(current->appearance);
}

void MacCaptionArea::updateInks(bool animated)
{
    const QColor currentInk = withOpacity(m_environment.colour(MacPalette::ink), CurrentInkOpacity);
    const QColor earlierInk = withOpacity(m_environment.colour(MacPalette::inkSecondary), EarlierInkOpacity);
    // Goes by id alone, so when a new piece becomes current the previous line changes to the
    // earlier ink in the same pass.
    for (const Line& line : std::as_const(m_lines))
        line.widget->setInk(line.id == m_currentId ? currentInk : earlierInk, animated);
}

void MacCaptionArea::updateFade()
{
    const int viewHeight = m_scroll->viewport()->height();
    const Fade fade = edgeFade(-scrollOffset(), m_content->height(), viewHeight);
    m_fade->setFades(fade.top, fade.bottom);
}

void MacCaptionArea::releaseOutOfView()
{
    // A view's height either side, so that a short scroll finds the lines next to it ready.
    const int viewHeight = m_scroll->viewport()->height();
    // With a view of 100 scrolled to 400, lines that reach into 300 to 600 keep their drawing and
    // the others release it.
    const QRect near(0, scrollOffset() - viewHeight, m_content->width(), 3 * viewHeight);
    for (const Line& line : std::as_const(m_lines)) {
        if (!line.widget->geometry().intersects(near))
            line.widget->releaseDrawing();
    }
}

void MacCaptionArea::scrollToCurrent(bool animated)
{
    if (height() <= 0 || !m_showing)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int target = anchoredOffset();
    // A running spring would go on setting the bar towards its old target. Stopping it early does
    // not emit finished, so that target is not applied either.
    m_scrollSpring.stop();
    if (!animated || !animates() || bar->value() == target) {
        bar->setValue(target);
        return;
    }
    // Starts from where the bar is now, so a new target in mid-scroll causes no jump.
    m_scrollFrom = bar->value();
    m_scrollTarget = target;
    const double settling = MacMotion::spring().settlingTime();
    // End value and duration are the same time in seconds and in milliseconds, which makes the
    // linear value count real seconds: a settling time of 0.8 runs for 800 ms and stands at 0.4
    // halfway.
    m_scrollSpring.setEndValue(settling);
    m_scrollSpring.setDuration(milliseconds(settling));
    m_scrollSpring.start();
}

void MacCaptionArea::showPlaceholder(bool shown)
{
    // Only one placeholder fade may exist; a fade that is still waiting to start is removed here
    // too.
    delete m_placeholderFade;
    if (!animates()) {
        m_placeholder->setVisible(shown);
        // The fade just deleted may have left the opacity partway, so it is put back to full.
        m_placeholder->setOpacity(1);
        return;
    }
    if (!m_placeholder->isVisible())
        m_placeholder->setOpacity(0);
    m_placeholder->show();
    auto* fading = new QVariantAnimation(m_placeholder);
    fading->setObjectName(FadeName);
    const MacTimedAnimation& timing = MacMotion::standard();
    fading->setEasingCurve(timing.curve);
    fading->setDuration(milliseconds(timing.duration));
    // Starts from the present opacity, so a fade reversed halfway continues from there.
    fading->setStartValue(m_placeholder->opacity());
    fading->setEndValue(shown ? 1.0 : 0.0);
    connect(fading, &QVariantAnimation::valueChanged, m_placeholder,
            [this](const QVariant& opacity) { m_placeholder->setOpacity(opacity.toReal()); });
    // A newer fade decides; this one hides the placeholder only when it still should be hidden.
    connect(fading, &QVariantAnimation::finished, m_placeholder, [this] {
        if (m_showing)
            m_placeholder->hide();
    });
    // Stored even when the fade has yet to start, so that the next call can delete it and comeIn
    // can follow it.
    m_placeholderFade = fading;
    // Coming back, it waits for the lines to go.
    startAfter(fading, shown ? m_linesLeaving.data() : nullptr);
}

// Starts the fade at once unless `following` is running, in which case it starts when that one
// stops. The fade is the connection's context, so deleting it while it waits also drops the
// connection. Once started, it deletes itself on stopping, so nobody may keep a plain pointer to
// it.
void MacCaptionArea::startAfter(QVariantAnimation* fade, QVariantAnimation* following)
{
    if (following && following->state() == QAbstractAnimation::Running) {
        // Whether it ends, is stopped or goes with its widget.
        connect(following, &QAbstractAnimation::stateChanged, fade, [fade](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Stopped && fade->state() == QAbstractAnimation::Stopped)
                fade->start(QAbstractAnimation::DeleteWhenStopped);
        });
        return;
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

CaptionLine* MacCaptionArea::makeLine()
{
    auto* line = new CaptionLine(m_content);
    line->setObjectName(u"caption-line"_s);
    dress(line);
    // A child added to a parent that is already visible stays hidden until shown.
    line->show();
    return line;
}

void MacCaptionArea::comeIn(Line& line)
{
    if (!animates())
        return;
    // Set before the line is laid out, so relayout places it transparent and lowered for as long
    // as it waits.
    line.appearance = 0;
    auto* coming = new QVariantAnimation(line.widget);
    coming->setObjectName(FadeName);
    const MacTimedAnimation& timing = MacMotion::standard();
    coming->setEasingCurve(timing.curve);
    coming->setDuration(milliseconds(timing.duration));
    coming->setStartValue(0.0);
    coming->setEndValue(1.0);
    // Finds the line by id on each step, because sync replaces m_lines and a kept reference to the
    // entry would dangle.
    connect(coming, &QVariantAnimation::valueChanged, line.widget, [this, id = line.id](const QVariant& value) {
        if (Line* shown = findLine(id)) {
            shown->appearance = value.toReal();
            placeLine(*shown);
        }
    });
    // While the placeholder fades out, a line waits for it to go.
    startAfter(coming, m_placeholderFade.data());
}

void MacCaptionArea::goAway(CaptionLine* line)
{
    if (!animates()) {
        delete line;
        return;
    }
    // A line still waiting to come in has nothing to fade.
    qDeleteAll(line->findChildren<QVariantAnimation*>(FadeName, Qt::FindDirectChildrenOnly));
    auto* leaving = new QVariantAnimation(line);
    leaving->setObjectName(FadeName);
    const MacTimedAnimation& timing = MacMotion::standard();
    leaving->setEasingCurve(timing.curve);
    leaving->setDuration(milliseconds(timing.duration));
    // A line caught while still coming in fades from the opacity it had reached.
    leaving->setStartValue(line->opacity());
    leaving->setEndValue(0.0);
    connect(leaving, &QVariantAnimation::valueChanged, line,
            [line](const QVariant& opacity) { line->setOpacity(opacity.toReal()); });
    connect(leaving, &QVariantAnimation::finished, line, &QObject::deleteLater);
    // Several lines may leave in one sync. They start together and last equally long, so
    // remembering the last is enough for the placeholder to wait for them all.
    m_linesLeaving = leaving;
    leaving->start(QAbstractAnimation::DeleteWhenStopped);
}

void MacCaptionArea::dress(CaptionLine* line) const
{
    line->setStyle(m_style);
    line->setShadow(m_shadowOpacity, m_shadowColour);
}

MacCaptionArea::Line* MacCaptionArea::findLine(const QString& id)
{
    const auto found = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.id == id; });
    // An entry without a widget has been taken over by the sync in progress and counts as absent.
    return found != m_lines.end() && found->widget ? &*found : nullptr;
}

const MacCaptionArea::Line* MacCaptionArea::currentEntry() const
{
    if (!m_showing)
        return nullptr;
    const auto found =
        std::find_if(m_lines.cbegin(), m_lines.cend(), [&](const Line& line) { return line.id == m_currentId; });
    return found != m_lines.cend() ? &*found : nullptr;
}

// While this is false, changes take effect at once: lines appear and are deleted without fades,
// and the scroll bar jumps.
bool MacCaptionArea::animates() const
{
    return !m_environment.lowResource && isVisible();
}

void MacCaptionArea::announceChange()
{
    // The event is built only when an accessibility client is listening; it says that the
    // description, made from the lines, should be read again.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
