/*
 * Shows the header of an open thread: a title with a subtitle and a state mark, and a row of
 * buttons for questions, replay and the actions menu. The functions in MacThreadHeaderTexts work
 * out texts and counts from the cards and the thread model. Both widgets rerun refresh() on the
 * thread model's change signal, the button row on the attention model's signals too. The results
 * are stored, a new layout and repaint are requested, and the paint code draws from those stored
 * values and a cached MacControlEnvironment. The actions menu is built anew by MacThreadActions on
 * each click.
 */
#include "panelroot/MacThreadHeader.h"

#include "attention/MacAttentionModel.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacUIScale.h"
#include "design/PlainText.h"
#include "hub/AgentDisplayName.h"
#include "hub/DisplayText.h"
#include "panelroot/MacThreadActions.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelState.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// titlePoints() passes this through the environment's scale, while SubtitlePoints is used as it
// stands.
constexpr qreal TitlePoints = 14;
constexpr qreal SubtitlePoints = 11;
constexpr qreal OfflinePoints = 9.5;
constexpr qreal RowGap = 1;
constexpr qreal ItemGap = 5;
constexpr qreal DotSide = 6.5;
constexpr qreal DotOutline = 0.8;
// Counted in graphemes, not in UTF-16 units.
constexpr int OriginLimit = 256;
constexpr qreal IconSide = 28;
constexpr qreal IconRadius = 8;
constexpr qreal HoverWash = 0.11;
constexpr qreal RestingOutline = 0.7;
constexpr qreal CapsuleHeight = 26;
constexpr qreal CapsulePadding = 8;
constexpr qreal CapsuleGap = 4;
// A diameter, halved where the dot is drawn.
constexpr qreal CornerDot = 6;

// Questions: a warning capsule with the count while the thread waits on the user, else a plain
// icon with a corner dot while anything anywhere needs attention.
class QuestionsButton final : public QAbstractButton {
public:
    explicit QuestionsButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"thread-questions"_s);
        setAccessibleName(localized("Questions"));
        // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
    }

    void setCounts(bool needsYou, int count, int attentionCount)
    {
        m_needsYou = needsYou;
        m_count = count;
        m_attentionCount = attentionCount;
        setAccessibleDescription(needsYou ? localized("Pending") : QString());
        setToolTip(MacThreadHeaderTexts::questionsHelp(needsYou, attentionCount));
        // The size hint differs between the square icon and the capsule, and grows with the digits
        // of the count. The repaint is asked for separately, since the corner dot can change while
        // the size does not.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        if (!m_needsYou)
            return {int(IconSide), int(IconSide)};
        const QFontMetricsF metrics(countFont());
        // With an icon font of 11.5 points and a count 7 wide this is 16 + 11.5 + 4 + 7 = 38.5,
        // rounded up to 39 so that the count is not cut.
        const qreal width = 2 * CapsulePadding + iconFont().pointSizeF() + CapsuleGap
            + metrics.horizontalAdvance(countText());
        return {int(std::ceil(width)), int(CapsuleHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        if (m_needsYou) {
            // The capsule replaces the plain icon altogether, so the corner dot below is never
            // drawn with it.
            paintCapsule(painter, area);
            return;
        }
        MacThreadHeaderIconModifier{}.paint(painter, area, m_environment, underMouse());
        const qreal side = QFontMetricsF(macFont(12.5, QFont::Medium)).ascent();
        const QColor ink = m_environment.colour(MacPalette::ink);
        // The symbol is a square as high as the font's ascent, set on the centre of the button.
        // The empty source rectangle makes Qt use the whole pixmap.
        painter.drawPixmap(QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                           macTintedSymbol(u"questionmark.bubble"_s, ink, side, devicePixelRatioF()), QRectF());
        if (m_attentionCount >= 1) {
            // On the 28-point square the centre is at (25, 4), so the dot of radius 3 touches the
            // right edge and stays 1 below the top.
            const QPointF centre = area.topRight() + QPointF(-3, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_environment.colour(MacPalette::warning));
            painter.drawEllipse(centre, CornerDot / 2, CornerDot / 2);
        }
    }

private:
    static QFont iconFont() { return macFont(11.5, QFont::DemiBold); }
    static QFont countFont()
    {
        QFont font = macFont(10.5, QFont::Bold);
        font.setStyleHint(QFont::Monospace);
        return font;
    }
    // At least 1, because the attention model can flag the thread while its own count is 0; the
    // capsule then still shows a number.
    QString countText() const { return QString::number(std::max(m_count, 1)); }

    void paintCapsule(QPainter& painter, const QRectF& area) const
    {
        const auto glass = m_environment.glass.glassOpacity();
        // Without a glass opacity the wash is full. Otherwise 0 gives 0.55, 0.5 gives 0.775, and 1
        // or more gives 1; a negative value, or one that is not a number, falls to 0.55.
        const double opacity = !glass ? 1.0 : *glass >= 0 ? 0.55 + 0.45 * std::min(*glass, 1.0) : 0.55;
        const QColor warning = m_environment.colour(MacPalette::warning);
        ControlPainting::fillCapsule(painter, area, withOpacity(m_environment.colour(MacPalette::warningWash), opacity));
        ControlPainting::strokeCapsuleInside(painter, area, withOpacity(warning, 0.45), 1);
        const qreal side = QFontMetricsF(iconFont()).ascent();
        const QRectF icon(area.left() + CapsulePadding, area.center().y() - side / 2, side, side);
        painter.drawPixmap(icon, macTintedSymbol(u"questionmark.bubble.fill"_s, warning, side, devicePixelRatioF()),
                           QRectF());
        painter.setFont(countFont());
        painter.setPen(warning);
        // The text begins after the icon and its gap, the same parts that sizeHint() adds up.
        painter.drawText(area.adjusted(CapsulePadding + side + CapsuleGap, 0, -CapsulePadding, 0),
                         Qt::AlignVCenter | Qt::AlignLeft, countText());
    }

    MacControlEnvironment m_environment;
    bool m_needsYou = false;
    int m_count = 0;
    int m_attentionCount = 0;
};

// The "Thread actions" menu button: an ellipsis with the icon look.
class MoreButton final : public QAbstractButton {
public:
    explicit MoreButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"thread-more-menu"_s);
        setAccessibleName(localized("Thread actions"));
        setToolTip(localized("Thread actions"));
        setAttribute(Qt::WA_Hover);
        MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
    }

    QSize sizeHint() const override { return {int(IconSide), int(IconSide)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The enabled test keeps the hover wash off while refresh() has the button disabled for a
        // running action.
        MacThreadHeaderIconModifier{}.paint(painter, rect(), m_environment, underMouse() && isEnabled());
        const qreal side = QFontMetricsF(macFont(12.5, QFont::DemiBold)).ascent();
        const QColor ink = isEnabled() ? m_environment.colour(MacPalette::ink) : m_environment.disabledLabel();
        painter.drawPixmap(QRectF(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                           macTintedSymbol(u"ellipsis"_s, ink, side, devicePixelRatioF()), QRectF());
    }

private:
    MacControlEnvironment m_environment;
};

}  // namespace

namespace MacThreadHeaderTexts {

QString title(const SessionCard& card, const QList<SessionCard>& among)
{
    const QString name = card.displayName();
    const auto suffix = card.disambiguatingSubtitle(among);
    // A card named "Build" with the suffix "laptop" becomes "Build · laptop"; without a suffix the
    // name stands alone.
    return suffix ? name + u" · "_s + *suffix : name;
}

QString subtitle(const SessionCard& card)
{
    QStringList parts;
    if (const auto agent = agentDisplayName(card.agent); agent && !agent->isEmpty())
        parts.append(*agent);
    if (card.machine) {
        // Trimmed before the test, so a machine name of nothing but spaces adds no part and no
        // stray separator.
        const QString machine = trimmedWhiteSpace(*card.machine);
        if (!machine.isEmpty())
            parts.append(machine);
    }
    if (!parts.isEmpty())
        return parts.join(u" · "_s);
    // Used only when neither agent nor machine gives a part. Cleaning comes before cutting, so the
    // limit applies to what is shown, and cutting by graphemes does not split a combined
    // character.
    return graphemePrefix(sanitizedDisplayText(card.origin), OriginLimit);
}

// Adds up open questions, live approvals and the pending ask. Two questions, one live approval,
// one expired approval and an ask make 2 + 1 + 0 + 1 = 4.
int questionCount(const MacThreadModel& model, const QDateTime& now)
{
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    int count = int(model.z5Questions().size());
    for (const auto& approval : model.pendingApprovals()) {
        // Both tests are needed, as an approval may still say pending after its time. One that
        // expires in the current second no longer counts.
        if (approval.state == u"pending" && approval.expiresAt > nowSeconds)
            ++count;
    }
    return count + (model.pendingAsk() ? 1 : 0);
}

QString questionsHelp(bool needsYou, int attentionCount)
{
    // The thread's own question comes first: the number of waiting items elsewhere is then not
    // mentioned.
    if (needsYou)
        return localized("Question waiting on this thread");
    // The placeholder is part of the looked-up text, so the number is put in after the lookup by
    // plain replacement.
    if (attentionCount >= 1)
        return localized("Questions (%lld waiting)").replace(u"%lld"_s, QString::number(attentionCount));
    return localized("Questions");
}

}  // namespace MacThreadHeaderTexts

void MacThreadHeaderIconModifier::paint(QPainter& painter, const QRectF& rect,
                                        const MacControlEnvironment& environment, bool hovering) const
{
    // An unstyled modifier paints nothing, neither wash nor outline.
    if (!styled)
        return;
    const QColor ink = environment.colour(MacPalette::ink);
    // At rest the opacity is 0, so the wash is invisible and only the outline below can show.
    ControlPainting::fillRounded(painter, rect, IconRadius, withOpacity(ink, hovering ? HoverWash : 0));
    // On glass the outline is left out, unless increased contrast asks for it. It is 0.7 opaque at
    // rest and full under the pointer.
    if (!environment.glass.isGlass() || environment.appearance.increasedContrast)
        ControlPainting::strokeInside(painter, rect, IconRadius,
                                      withOpacity(environment.colour(MacPalette::separator),
                                                  hovering ? 1 : RestingOutline),
                                      1);
}

// Title ----------------------------------------------------------------------------------------

MacThreadHeaderTitle::MacThreadHeaderTitle(MacThreadModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    setObjectName(u"threadTitle"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&model, &MacThreadModel::changed, this, &MacThreadHeaderTitle::refresh);
    // The environment is stored first because the text shadow is applied from its glass value. The
    // scale in it sets the title's font size, hence the new layout.
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_accentColours = MacEnvironment::value<MacAccentKey>(this);
        MacGlassTextShadow::apply(this, m_environment.glass);
        updateGeometry();
    });
    // The signal reports later changes only, so the first texts are fetched here.
    refresh();
}

void MacThreadHeaderTitle::setAmong(std::function<QList<SessionCard>()> among)
{
    // Kept as a function and called on each refresh, so the title is told apart from the cards
    // that exist then, not from those at the time of this call. Without one the list is empty.
    m_among = std::move(among);
    refresh();
}

void MacThreadHeaderTitle::refresh()
{
    // With the model gone, the last texts and mark stay as they are.
    if (!m_model)
        return;
    const SessionCard& card = m_model->card();
    m_title = MacThreadHeaderTexts::title(card, m_among ? m_among() : QList<SessionCard>());
    m_subtitle = MacThreadHeaderTexts::subtitle(card);
    // Running wins: a running thread whose card is offline gets the dot, not the offline symbol.
    m_mark = m_model->isRunning() ? Mark::running : card.online == false ? Mark::offline : Mark::none;
    // paintEvent() may shorten the title, so the tooltip and the accessible name carry it whole.
    setPlainToolTip(this, m_title);
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

qreal MacThreadHeaderTitle::titlePoints() const
{
    // Both sizeHint() and paintEvent() take the size from here, so the measured and the drawn
    // title agree.
    return scaledSize(TitlePoints, m_environment.scale);
}

QSize MacThreadHeaderTitle::sizeHint() const
{
    const QFontMetricsF title(macFont(titlePoints(), QFont::Bold));
    const QFontMetricsF subtitle(macFont(SubtitlePoints, QFont::Normal));
    // Without a subtitle its row and the gap disappear from the height.
    const qreal height = title.height() + (m_subtitle.isEmpty() ? 0 : RowGap + subtitle.height());
    // Only the title sets the width; a longer subtitle is elided when painted.
    return {int(std::ceil(title.horizontalAdvance(m_title))), int(std::ceil(height))};
}

void MacThreadHeaderTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = macFont(titlePoints(), QFont::Bold);
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(m_environment.colour(MacPalette::ink));
    const QRectF titleRow(0, 0, width(), titleMetrics.height());
    painter.drawText(titleRow, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, width()));
    if (m_subtitle.isEmpty())
        return;

    const QFont subtitleFont = macFont(SubtitlePoints, QFont::Normal);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // The mark and the subtitle share this row. Each mark moves its left edge, and the text takes
    // what remains.
    QRectF row(0, titleRow.bottom() + RowGap, width(), subtitleMetrics.height());
    if (m_mark == Mark::running) {
        const QRectF dot(row.left(), row.center().y() - DotSide / 2, DotSide, DotSide);
        painter.setPen(Qt::NoPen);
        if (m_accentColours) {
            painter.setBrush(m_environment.colour(m_environment.theme.swatches.accent));
            painter.drawEllipse(dot);
            painter.setPen(QPen(m_environment.colour(m_environment.theme.swatches.accentOutline), DotOutline));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the ellipse is drawn in by half the pen's width,
            // 0.4 on each side, to keep the outline inside the 6.5 dot.
            painter.drawEllipse(dot.adjusted(DotOutline / 2, DotOutline / 2, -DotOutline / 2, -DotOutline / 2));
        } else {
            painter.setBrush(m_environment.colour(MacPalette::success));
            painter.drawEllipse(dot);
        }
        // Moves the left edge only: the dot ends at 6.5, the text starts at 11.5, and the row is
        // narrower by as much for the eliding below.
        row.setLeft(dot.right() + ItemGap);
    } else if (m_mark == Mark::offline) {
        const qreal side = QFontMetricsF(macFont(OfflinePoints, QFont::DemiBold)).ascent();
        const QRectF mark(row.left(), row.center().y() - side / 2, side, side);
        painter.drawPixmap(mark, macTintedSymbol(u"wifi.slash"_s, m_environment.colour(MacPalette::inkTertiary), side,
                                                 devicePixelRatioF()),
                           QRectF());
        row.setLeft(mark.right() + ItemGap);
    }
    painter.setFont(subtitleFont);
    painter.setPen(m_environment.colour(MacPalette::inkSecondary));
    // Elided to the row's width after the mark, not to the widget's.
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, row.width()));
}

// Actions --------------------------------------------------------------------------------------

MacThreadHeaderActions::MacThreadHeaderActions(MacThreadModel& model, MacThreadsModel& threads,
                                               MacAttentionModel* attention, MacPanelState& panel, const Clock& clock,
                                               QWidget* parent)
    : QWidget(parent), m_model(&model), m_threads(&threads), m_attention(attention), m_panel(panel), m_clock(clock)
{
    setObjectName(u"threadActions"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(ItemGap));

    m_questions = new QuestionsButton(this);
    connect(m_questions, &QAbstractButton::clicked, this,
            [this] { m_panel.open(MacPanelPage::needs, u"thread-questions"_s); });

    const MacButtonStyle secondary = MacSecondaryButtonStyle{.icon = true};
    // The lambda holds its own copy of the style, since the button goes on calling it after the
    // constructor has returned.
    m_replay = new MacButton(QString(), [secondary](const MacButtonState& state,
                                                    const MacControlEnvironment& environment) {
        // The shared style runs first and the changes follow, so its other settings stay while the
        // font and the 28-point minimum size are replaced.
        MacButtonFace face = secondary(state, environment);
        face.font = macFont(12, QFont::Medium);
        face.minimumWidth = IconSide;
        face.minimumHeight = IconSide;
        return face;
    }, this);
    m_replay->setIcon(macSymbol(u"speaker.wave.2"_s));
    m_replay->setObjectName(u"thread-replay"_s);
    m_replay->setAccessibleName(localized("Replay"));
    m_replay->setToolTip(localized("Replay & playback"));
    connect(m_replay, &QAbstractButton::clicked, this,
            [this] { m_panel.open(MacPanelPage::playback, u"thread-replay"_s); });

    m_more = new MoreButton(this);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        // Both are dereferenced below, so both must be alive; the attention model may be null and
        // is passed as it is.
        if (!m_model || !m_threads)
            return;
        // Built when opened, from the thread's state at that moment.
        auto* menu = new QMenu(this);
        menu->setObjectName(u"threadActionsMenu"_s);
        // Each click makes a new menu with this widget as its parent. Without this attribute the
        // closed ones would pile up until the header is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A temporary is enough here, because the actions that fill() adds hold copies of it.
        MacThreadActions(*m_model, *m_threads, m_attention, m_panel, m_clock).fill(*menu);
        // popup() returns at once, so the menu has to live on the heap beyond this handler. It
        // opens at the button's lower left corner.
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });

    // The order of this list is the order of the buttons in the row.
    for (QWidget* button : std::initializer_list<QWidget*>{m_questions, m_replay, m_more}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
        MacInteractiveRegions::setInteractive(button);
    }
    connect(&model, &MacThreadModel::changed, this, &MacThreadHeaderActions::refresh);
    // Without an attention model the row follows the thread model alone.
    if (m_attention) {
        connect(m_attention, &MacAttentionModel::needsChanged, this, &MacThreadHeaderActions::refresh);
        connect(m_attention, &MacAttentionModel::approvalsChanged, this, &MacThreadHeaderActions::refresh);
    }
    // Sets the counts and the menu button's state before any signal arrives.
    refresh();
}

MacThreadHeaderActions::~MacThreadHeaderActions() = default;

void MacThreadHeaderActions::refresh()
{
    if (!m_model)
        return;
    const int count = MacThreadHeaderTexts::questionCount(*m_model, m_clock.wallTime());
    const SessionCard& card = m_model->card();
    // Either source is enough: the thread's own count, or the attention model naming this card
    // while the count is 0.
    const bool needsYou = count > 0 || (m_attention && m_attention->needsAttention(card));
    // Covers all that the attention model holds, not just this thread. It feeds the corner dot and
    // the tooltip: 2 needs and 1 approval give 3.
    const int attentionCount =
        m_attention ? int(m_attention->needs().size() + m_attention->pendingApprovals().size()) : 0;
    // The cast holds because the constructor puts a QuestionsButton here; a different button there
    // would break it.
    static_cast<QuestionsButton*>(m_questions)->setCounts(needsYou, count, attentionCount);
    // Keeps a second menu from being opened while the thread model is busy with an action.
    m_more->setEnabled(!m_model->actionBusy());
}
