/*
 * Shows a thread's delegated tasks and its recent activity as two folding sections on one card.
 * Each setter stores a changed value and redraws through showDelegates or showActivity, which fill
 * rows that are kept for reuse: missing rows are added, surplus ones are hidden. Both end in
 * showSections, since the line between the sections depends on both lists. A click on a header
 * flips the state, redraws, opens or closes the list through openSection, with animation where
 * allowed, and then emits a signal, whereas setExpanded and setActivityExpanded do the same
 * without animation or signal. A click on a delegate row looks up the delegate now at that
 * position and asks the holder to open it.
 */
#include "threaddetail/MacThreadDelegatedSummary.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacMotion.h"
#include "design/MacPaletteAliases.h"
#include "design/PlainText.h"
#include "hub/MacModelBrand.h"
#include "platform/StringTable.h"
#include "speaker/MacModelIcon.h"
#include "threaddetail/DelegatedSummaryRules.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

// Shared by the card and the two header buttons, so that a header's corners follow those of the
// card around it.
constexpr qreal CardRadius = 10;

RowSurface headerSurface()
{
    return {RowShape::rounded(CardRadius), noInk(), noInk(), paletteInk(Palette::ink, 0.05)};
}

// The active bucket's colour: the theme's accent ink with accent colours, else success.
RowInk activeInk(const MacAdaptiveColour MacTheme::Swatches::*swatch, qreal opacity = 1)
{
    // The colour is chosen from the environment passed in, not when the ink is made, so one ink
    // serves themes with and without accent colours. The swatch is a pointer to a member and is
    // applied to whichever theme arrives.
    return [swatch, opacity](const MacControlEnvironment& environment) {
        return withOpacity(environment.theme.accentColours ? environment.colour(environment.theme.swatches.*swatch)
                                                           : environment.colour(Palette::success),
                           opacity);
    };
}

// Used for the outlines of active dots. Without accent colours the outline disappears, while the
// dot itself, inked by activeInk, falls back to the success colour.
RowInk accentOnlyInk(const MacAdaptiveColour MacTheme::Swatches::*swatch, qreal opacity)
{
    return [swatch, opacity](const MacControlEnvironment& environment) {
        return environment.theme.accentColours ? withOpacity(environment.colour(environment.theme.swatches.*swatch), opacity)
                                               : QColor(Qt::transparent);
    };
}

// The header symbol of working delegates: the accent ink, only with accent colours.
RowInk accentOrSecondaryInk()
{
    // Unlike activeInk this falls back to the secondary ink, so without accent colours the header
    // symbol looks the same whether or not delegates are working.
    return [](const MacControlEnvironment& environment) {
        return environment.theme.accentColours ? environment.colour(environment.theme.swatches.accentInk)
                                               : environment.colour(Palette::secondaryInk);
    };
}

// One mapping from status to colour for the symbol, the label and the label's background, which
// differ only in opacity. The bucket without a colour of its own leaves the switch and takes the
// secondary ink at the end.
RowInk statusInk(const std::optional<QString>& status, qreal opacity = 1)
{
    switch (delegateBucket(status)) {
    case DelegateBucket::active:
        return activeInk(&MacTheme::Swatches::accentInk, opacity);
    case DelegateBucket::done:
        return paletteInk(Palette::success, opacity);
    case DelegateBucket::failed:
        return paletteInk(Palette::danger, opacity);
    case DelegateBucket::other:
        break;
    }
    return paletteInk(Palette::secondaryInk, opacity);
}

// Starts from zero margins instead of the style's defaults. Rows that need margins or scaled
// spacing get them in refreshEnvironment.
QHBoxLayout* row(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace

// The two rows layouts are created without a parent and become owned when the loop below adds them
// to their list's column.
MacThreadDelegatedSummary::MacThreadDelegatedSummary(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_delegatesSection(new QWidget(this))
    , m_delegatesList(new QWidget(m_delegatesSection))
    , m_delegateRowsLayout(new QVBoxLayout)
    , m_sectionSeparator(new HairlineView(paletteInk(Palette::separator, 0.75), 10, 10, this))
    , m_activitySection(new QWidget(this))
    , m_activityList(new QWidget(m_activitySection))
    , m_activityRowsLayout(new QVBoxLayout)
{
    setObjectName(u"thread-delegates"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_delegatesSection);
    m_column->addWidget(m_sectionSeparator);
    m_column->addWidget(m_activitySection);
    // The header builders also create each section's layout and put the list under the header, so
    // both must run for the lists to be laid out at all.
    buildDelegatesHeader();
    buildActivityHeader();
    // The third value is used as the opacity of the hairline's ink, 0.75 for delegates and 0.6 for
    // activity. The hairline is part of the list and not of the header, so it folds away with the
    // rows.
    for (auto [list, rows, inset] : {std::tuple(m_delegatesList, m_delegateRowsLayout, 0.75),
                                     std::tuple(m_activityList, m_activityRowsLayout, 0.6)}) {
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new HairlineView(paletteInk(Palette::separator, inset), 10, 10, list));
        column->addLayout(rows);
        rows->setSpacing(0);
    }
    // Folding works by moving the list's maximum height, which the section's layout respects, so
    // the content below moves along with each step.
    for (auto [animation, list] : {std::pair(&m_delegatesAnimation, m_delegatesList),
                                   std::pair(&m_activityAnimation, m_activityList)}) {
        animation->setDuration(ToggleMilliseconds);
        animation->setEasingCurve(MacMotion::easeOut());
        connect(animation, &QVariantAnimation::valueChanged, list,
                [list](const QVariant& height) { list->setMaximumHeight(height.toInt()); });
    }
    // At the end of a run the section is settled as if it had not been animated: the height limit
    // is lifted, so rows added later have room, and a closed list is hidden. Calling stop does not
    // emit finished, so the stop inside openSection cannot lead back here.
    connect(&m_delegatesAnimation, &QVariantAnimation::finished, this,
            [this] { openSection(m_delegatesList, m_delegatesAnimation, m_expanded, false); });
    connect(&m_activityAnimation, &QVariantAnimation::finished, this,
            [this] { openSection(m_activityList, m_activityAnimation, m_activityExpanded, false); });
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    showDelegates();
    showActivity();
}

// The dot has no look yet; buildDelegatesHeader sets it, and showDelegates sets the count and
// hides the pill at zero.
MacThreadDelegatedSummary::Pill MacThreadDelegatedSummary::makePill(QWidget* parent)
{
    Pill pill;
    pill.box = new SurfaceBox({RowShape::capsule(), paletteInk(Palette::ink, 0.06)}, parent);
    pill.dot = new DotView({}, pill.box);
    pill.count = new TextView({10.5, QFont::DemiBold}, paletteInk(Palette::secondaryInk), pill.box);
    QHBoxLayout* layout = row(pill.box);
    layout->addWidget(pill.dot, 0, Qt::AlignVCenter);
    layout->addWidget(pill.count, 0, Qt::AlignVCenter);
    return pill;
}

void MacThreadDelegatedSummary::buildDelegatesHeader()
{
    m_delegatesHeader = new RowButton(headerSurface(), m_delegatesSection);
    m_delegatesHeader->setObjectName(u"thread-delegates-toggle"_s);
    // Made without ink because the colour depends on whether any delegate is active, which
    // showDelegates decides on each redraw.
    m_delegatesSymbol = m_delegatesHeader->labelPart(new SymbolView(u"square.stack.3d.up.fill"_s, 11.5, noInk()));
    m_countLine = m_delegatesHeader->labelPart(new TextView({12, QFont::DemiBold}, paletteInk(Palette::ink)));
    m_delegatesChevron = m_delegatesHeader->labelPart(
        new SymbolView(u"chevron.right"_s, 9.5, paletteInk(Palette::secondaryInk)));
    QHBoxLayout* layout = row(m_delegatesHeader);
    layout->addWidget(m_delegatesSymbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_countLine, 0, Qt::AlignVCenter);
    // The fixed gap keeps the count line apart from the pills even when the stretch after it has
    // shrunk to nothing.
    layout->addSpacing(4);
    layout->addStretch(1);
    // The order is active, done, failed, and it must match the pills array in showDelegates, since
    // both are joined to m_pills by index alone. Changing one order only would put a count beside
    // the wrong colour.
    const DotView::Look dots[] = {
        {6, activeInk(&MacTheme::Swatches::accent), accentOnlyInk(&MacTheme::Swatches::accentOutline, 0.8)},
        {6, paletteInk(Palette::success)},
        {6, paletteInk(Palette::danger)},
    };
    for (int i = 0; i < 3; ++i) {
        m_pills[i] = makePill(m_delegatesHeader);
        m_delegatesHeader->labelPart(m_pills[i].box);
        m_pills[i].dot->setLook(dots[i]);
        layout->addWidget(m_pills[i].box, 0, Qt::AlignVCenter);
    }
    layout->addWidget(m_delegatesChevron, 0, Qt::AlignVCenter);
    auto* section = new QVBoxLayout(m_delegatesSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(m_delegatesHeader);
    section->addWidget(m_delegatesList);
    connect(m_delegatesHeader, &QAbstractButton::clicked, this, &MacThreadDelegatedSummary::toggleExpanded);
}

void MacThreadDelegatedSummary::buildActivityHeader()
{
    m_activityHeader = new RowButton(headerSurface(), m_activitySection);
    m_activityHeader->setObjectName(u"thread-activity-toggle"_s);
    // This title is fixed, so the accessible name is set once. The delegates header gets its name
    // in showDelegates, because its text carries the counts.
    m_activityHeader->setAccessibleName(localized("Recent activity"));
    auto* title = m_activityHeader->labelPart(new TextView({11.5, QFont::DemiBold}, paletteInk(Palette::ink)));
    title->setText(localized("Recent activity"));
    m_activityCountBox = m_activityHeader->labelPart(
        new SurfaceBox({RowShape::capsule(), paletteInk(Palette::ink, 0.06)}));
    m_activityCount = new TextView({10, QFont::DemiBold}, paletteInk(Palette::secondaryInk), m_activityCountBox);
    row(m_activityCountBox)->addWidget(m_activityCount);
    m_activityChevron = m_activityHeader->labelPart(
        new SymbolView(u"chevron.right"_s, 9.5, paletteInk(Palette::secondaryInk)));
    QHBoxLayout* layout = row(m_activityHeader);
    layout->addWidget(m_activityHeader->labelPart(
                          new SymbolView(u"terminal"_s, 11, paletteInk(Palette::secondaryInk))),
                      0, Qt::AlignVCenter);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addWidget(m_activityCountBox, 0, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addStretch(1);
    layout->addWidget(m_activityChevron, 0, Qt::AlignVCenter);
    auto* section = new QVBoxLayout(m_activitySection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(m_activityHeader);
    section->addWidget(m_activityList);
    connect(m_activityHeader, &QAbstractButton::clicked, this, &MacThreadDelegatedSummary::toggleActivityExpanded);
}

// Builds one row and adds it to the layout, but leaves it to the caller to append the result to
// m_delegateRows. That must happen before the next call, because the current size of the list
// decides both the separator and the row's position.
MacThreadDelegatedSummary::DelegateRow MacThreadDelegatedSummary::makeDelegateRow()
{
    DelegateRow made;
    // The first row has no separator of its own, as the list's hairline already lies above it; its
    // pointer stays null.
    if (!m_delegateRows.isEmpty()) {
        made.separator = new HairlineView(paletteInk(Palette::separator, 0.5), 28, 10, m_delegatesList);
        m_delegateRowsLayout->addWidget(made.separator);
    }
    made.button = new RowButton({RowShape::rounded(0)}, m_delegatesList);
    auto* icon = made.button->labelPart(new QWidget);
    made.halo = new DotView({6.5, activeInk(&MacTheme::Swatches::accent),
                             accentOnlyInk(&MacTheme::Swatches::accentOutline, 0.75), 12,
                             activeInk(&MacTheme::Swatches::accentOutline, 0.22)},
                            icon);
    made.statusSymbol = new SymbolView(u"clock"_s, 10.5, noInk(), icon);
    // The halo and the status symbol share this cell, and showDelegateRow shows exactly one of
    // them.
    QHBoxLayout* iconLayout = row(icon);
    iconLayout->addWidget(made.halo, 0, Qt::AlignCenter);
    iconLayout->addWidget(made.statusSymbol, 0, Qt::AlignCenter);
    auto* texts = made.button->labelPart(new QWidget);
    made.titleLine = new QWidget(texts);
    made.title = new TextView({12, QFont::DemiBold}, paletteInk(Palette::ink), made.titleLine);
    made.title->setLines(2);
    row(made.titleLine)->addWidget(made.title, 1);
    made.detail = new TextView({10.5, QFont::Normal}, paletteInk(Palette::secondaryInk), texts);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(made.titleLine);
    textColumn->addWidget(made.detail);
    made.statusBox = made.button->labelPart(new SurfaceBox({RowShape::capsule()}));
    made.statusLabel = new TextView({10, QFont::Medium}, noInk(), made.statusBox);
    row(made.statusBox)->addWidget(made.statusLabel);
    made.statusBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    made.chevron = made.button->labelPart(new SymbolView(u"chevron.right"_s, 9.5, paletteInk(Palette::tertiaryInk)));
    QHBoxLayout* layout = row(made.button);
    // Everything is aligned to the top, so the icon and the status stay beside the first line when
    // the title wraps to two.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(texts, 1, Qt::AlignTop);
    layout->addSpacing(4);
    layout->addWidget(made.statusBox, 0, Qt::AlignTop);
    layout->addWidget(made.chevron, 0, Qt::AlignTop);
    m_delegateRowsLayout->addWidget(made.button);
    // The click handler keeps the position and not the delegate, because the row is reused for
    // whatever is at that place later. The third row is made while the list holds two, so it gets
    // 2 and opens m_delegates[2] as it is at the time of the click.
    const qsizetype position = m_delegateRows.size();
    connect(made.button, &QAbstractButton::clicked, this, [this, position] {
        // The conditions are checked at the click against the present data: the list may have
        // become shorter since the row was made, and a delegate without a thread has nothing to
        // open.
        if (position < m_delegates.size() && m_canOpen && m_delegates[position].thread)
            Q_EMIT openDelegateRequested(m_delegates[position]);
    });
    return made;
}

// Activity rows take no clicks, so unlike delegate rows they are plain widgets and need no
// position.
MacThreadDelegatedSummary::ActivityRow MacThreadDelegatedSummary::makeActivityRow()
{
    ActivityRow made;
    made.row = new QWidget(m_activityList);
    made.symbol = new SymbolView(u"bolt"_s, 10, paletteInk(Palette::secondaryInk), made.row);
    made.text = new TextView({11, QFont::Normal}, paletteInk(Palette::ink), made.row);
    made.text->setLines(2);
    made.meta = new TextView({9.5, QFont::Normal}, paletteInk(Palette::tertiaryInk), made.row);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(made.text);
    texts->addWidget(made.meta);
    QHBoxLayout* layout = row(made.row);
    // Set here because refreshEnvironment reaches the layout around the activity rows but not the
    // layout inside each one.
    layout->setSpacing(7);
    layout->addWidget(made.symbol, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    m_activityRowsLayout->addWidget(made.row);
    return made;
}

void MacThreadDelegatedSummary::setDelegates(const QList<ThreadDelegate>& delegates)
{
    if (delegates == m_delegates)
        return;
    m_delegates = delegates;
    showDelegates();
}

void MacThreadDelegatedSummary::setActivity(const QList<Z5Detail::Event>& activity)
{
    if (activity == m_activity)
        return;
    m_activity = activity;
    showActivity();
}

// The number of turns appears only in the header's summary text, which showDelegates composes
// together with the number of delegates.
void MacThreadDelegatedSummary::setTurns(int turns)
{
    if (turns == m_turns)
        return;
    m_turns = turns;
    showDelegates();
}

// Redraws the rows because this flag and the delegate's own thread together decide a row's
// chevron, tooltip and object name and whether it acts on a click.
void MacThreadDelegatedSummary::setCanOpenDelegates(bool canOpen)
{
    if (canOpen == m_canOpen)
        return;
    m_canOpen = canOpen;
    showDelegates();
}

// For a holder that sets the state itself: it takes effect at once, ends a running animation and
// emits nothing. The new state is stored before the redraw, which reads it for the chevron and the
// accessible description.
void MacThreadDelegatedSummary::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    showDelegates();
    openSection(m_delegatesList, m_delegatesAnimation, expanded, false);
}

void MacThreadDelegatedSummary::setActivityExpanded(bool expanded)
{
    if (expanded == m_activityExpanded)
        return;
    m_activityExpanded = expanded;
    showActivity();
    openSection(m_activityList, m_activityAnimation, expanded, false);
}

// The redraw comes before openSection, whose animation target is the list's size hint and so needs
// the rows in place. The signal comes last; a listener that answers with setExpanded and the same
// value is turned away by its early return and does not cut the animation short.
void MacThreadDelegatedSummary::toggleExpanded()
{
    m_expanded = !m_expanded;
    showDelegates();
    openSection(m_delegatesList, m_delegatesAnimation, m_expanded, animates());
    Q_EMIT expandedChanged(m_expanded);
}

void MacThreadDelegatedSummary::toggleActivityExpanded()
{
    m_activityExpanded = !m_activityExpanded;
    showActivity();
    openSection(m_activityList, m_activityAnimation, m_activityExpanded, animates());
    Q_EMIT activityExpandedChanged(m_activityExpanded);
}

// Either low resources or reduced motion is enough to switch the animation off. The first comes
// from the copy kept by refreshEnvironment, the second is read afresh on each call.
bool MacThreadDelegatedSummary::animates() const
{
    return !m_environment.lowResource && !MacEnvironment::value<MacReduceMotionKey>(this);
}

bool MacThreadDelegatedSummary::isAnimating() const
{
    return m_delegatesAnimation.state() == QAbstractAnimation::Running
        || m_activityAnimation.state() == QAbstractAnimation::Running;
}

// Opens or closes one list, at once or by animating its height limit. The finished handlers in the
// constructor call it again without animation to leave the list in its resting state.
void MacThreadDelegatedSummary::openSection(QWidget* list, QVariantAnimation& animation, bool open, bool animated)
{
    // An earlier run must end first, or its next step would overwrite the height limit set below.
    animation.stop();
    if (!animated) {
        // The limit is lifted even when closing, since a hidden list takes no room and the next
        // opening without animation must not be cut off.
        list->setMaximumHeight(QWIDGETSIZE_MAX);
        list->setVisible(open);
        return;
    }
    // A toggle in the middle of a run continues from the height reached: a list at 120 of 300 goes
    // back from 120 instead of jumping. A list that is not visible starts from 0.
    const int from = list->isVisible() ? list->height() : 0;
    // The limit is set before the list is shown, so it does not flash at full height. When
    // closing, the list stays visible until the run has finished.
    list->setMaximumHeight(from);
    list->setVisible(true);
    animation.setStartValue(from);
    animation.setEndValue(open ? list->sizeHint().height() : 0);
    animation.start();
}

void MacThreadDelegatedSummary::showDelegates()
{
    const DelegateStatusCounts counts = delegateStatusCounts(m_delegates);
    m_countLine->setText(delegateSummaryText(m_delegates.size(), m_turns));
    m_delegatesHeader->setAccessibleName(m_countLine->text());
    m_delegatesHeader->setAccessibleDescription(m_expanded ? localized("Expanded") : localized("Collapsed"));
    m_delegatesSymbol->setInk(counts.active > 0 ? accentOrSecondaryInk() : paletteInk(Palette::secondaryInk));
    m_delegatesChevron->setRotation(m_expanded ? 90 : 0);
    // Pairs each count with the word for screen readers, since the pill itself shows only the
    // number and a colour. Counts of 2, 0 and 1 show two pills, named "2 active" and "1 failed".
    const std::pair<int, const char*> pills[] = {{counts.active, " active"}, {counts.done, " done"}, {counts.failed, " failed"}};
    for (int i = 0; i < 3; ++i) {
        m_pills[i].box->setVisible(pills[i].first > 0);
        m_pills[i].count->setText(QString::number(pills[i].first));
        m_pills[i].box->setAccessibleName(QString::number(pills[i].first) + QString::fromLatin1(pills[i].second));
    }
    // makeDelegateRow finishes before the append, so it sees the size without the new row, and
    // that is the index the row then gets.
    while (m_delegateRows.size() < m_delegates.size())
        m_delegateRows.append(makeDelegateRow());
    // Goes over the rows and not the delegates, so that surplus ones get hidden: after a change
    // from five delegates to three, rows 3 and 4 disappear along with their separators.
    for (qsizetype i = 0; i < m_delegateRows.size(); ++i) {
        DelegateRow& row = m_delegateRows[i];
        const bool used = i < m_delegates.size();
        row.button->setVisible(used);
        if (row.separator)
            row.separator->setVisible(used);
        if (used)
            showDelegateRow(row, m_delegates[i]);
    }
    showSections();
    // Rows just added have no margins or scaled spacing yet, so the metrics are applied after the
    // rows are made.
    refreshEnvironment();
}

// Sets everything that depends on the delegate, including what is switched off, because the row
// may have shown another delegate before.
void MacThreadDelegatedSummary::showDelegateRow(DelegateRow& row, const ThreadDelegate& delegate)
{
    const QString title = delegate.title.isEmpty() ? localized("Delegated task") : delegate.title;
    // The same two conditions as in the click handler, so a row looks and acts as openable exactly
    // when a click would emit the request. They also guarantee that the thread has a value where
    // the object name reads it.
    const bool canOpen = delegate.thread.has_value() && m_canOpen;
    row.button->setActs(canOpen);
    // A row that cannot open loses its name, so a search by object name does not find it under the
    // thread it showed earlier.
    row.button->setObjectName(canOpen ? u"delegate-row-"_s + *delegate.thread : QString());
    setPlainToolTip(row.button, canOpen ? localized("Open subagent thread: %1").arg(title) : title);
    row.button->setAccessibleName(title);
    const DelegateBucket bucket = delegateBucket(delegate.status);
    row.halo->setVisible(bucket == DelegateBucket::active);
    row.statusSymbol->setVisible(bucket != DelegateBucket::active);
    // An active delegate gets the clock here too, but its symbol is hidden behind the choice
    // above, so the clock is seen only for the remaining bucket.
    row.statusSymbol->setSymbol(bucket == DelegateBucket::done     ? u"checkmark.circle.fill"_s
                                : bucket == DelegateBucket::failed ? u"xmark.circle.fill"_s
                                                                   : u"clock"_s);
    row.statusSymbol->setInk(statusInk(delegate.status));
    row.title->setText(title);
    row.detail->setText(delegateDetailLine(delegate));
    row.detail->setVisible(!row.detail->text().isEmpty());
    // A missing and an empty status are treated alike: the box is hidden, so no empty capsule is
    // left at the end of the row.
    const bool hasStatus = delegate.status && !delegate.status->isEmpty();
    row.statusBox->setVisible(hasStatus);
    row.statusLabel->setText(delegateStatusLabel(delegate.status));
    row.statusLabel->setInk(statusInk(delegate.status));
    // The background uses the ink of the label at 13 percent, so both change colour together.
    row.statusBox->setSurface({RowShape::capsule(), statusInk(delegate.status, 0.13)});
    row.chevron->setVisible(canOpen);
    const std::optional<MacModelBrand> brand = modelBrand(delegate.provider, std::nullopt);
    // An icon is kept while the brand stays the same. Otherwise it is deleted and the pointer
    // cleared, which is what lets the next step create one for the new brand, or leaves the row
    // without an icon when there is none.
    if (row.brand && (!brand || row.brand->brand() != *brand)) {
        delete row.brand;
        row.brand = nullptr;
    }
    if (brand && !row.brand) {
        row.brand = new MacModelIcon(*brand, 11.5, row.titleLine);
        static_cast<QHBoxLayout*>(row.titleLine->layout())->insertWidget(0, row.brand, 0, Qt::AlignVCenter);
    }
}

void MacThreadDelegatedSummary::showActivity()
{
    // The number counts the whole activity list, while the rows below come from what shownActivity
    // returns for it.
    m_activityCount->setText(QString::number(m_activity.size()));
    m_activityChevron->setRotation(m_activityExpanded ? 90 : 0);
    const QList<Z5Detail::Event> shown = shownActivity(m_activity);
    while (m_activityRows.size() < shown.size())
        m_activityRows.append(makeActivityRow());
    for (qsizetype i = 0; i < m_activityRows.size(); ++i) {
        ActivityRow& row = m_activityRows[i];
        row.row->setVisible(i < shown.size());
        // A hidden row keeps its old content, which is replaced when the row is next used.
        if (i >= shown.size())
            continue;
        const Z5Detail::Event& event = shown[i];
        row.symbol->setSymbol(activitySymbolName(event.type));
        row.text->setText(activityMainText(event));
        // The font is set on every redraw, not only for commands, because a reused row may still
        // have the font of the event it showed before.
        row.text->setRowFont({11, QFont::Normal, event.type == u"command_execution"_s});
        // An empty line is hidden rather than left blank, so the layout gives it neither height
        // nor spacing.
        row.text->setVisible(!row.text->text().isEmpty());
        row.meta->setText(activityMetaLine(event));
        row.meta->setVisible(!row.meta->text().isEmpty());
    }
    showSections();
}

// Depends on both lists, so both show methods call it. The separator appears only between two
// visible sections; with one list empty it would lie at the edge of the card.
void MacThreadDelegatedSummary::showSections()
{
    m_delegatesSection->setVisible(!m_delegates.isEmpty());
    m_activitySection->setVisible(!m_activity.isEmpty());
    m_sectionSeparator->setVisible(!m_delegates.isEmpty() && !m_activity.isEmpty());
}

QList<QWidget*> MacThreadDelegatedSummary::pills() const
{
    QList<QWidget*> shown;
    // isHidden reports only whether the pill itself was hidden, so the answer is right even before
    // the window is shown, when isVisible would be false for every pill.
    for (const Pill& pill : m_pills)
        if (!pill.box->isHidden())
            shown.append(pill.box);
    return shown;
}

// Returns the rows in list order, including hidden ones kept for reuse: after a change from five
// delegates to three there are still five entries.
QList<RowButton*> MacThreadDelegatedSummary::delegateRows() const
{
    QList<RowButton*> rows;
    for (const DelegateRow& row : m_delegateRows)
        rows.append(row.button);
    return rows;
}

// As with delegateRows, hidden rows kept for reuse are included.
QList<QWidget*> MacThreadDelegatedSummary::activityRows() const
{
    QList<QWidget*> rows;
    for (const ActivityRow& row : m_activityRows)
        rows.append(row.row);
    return rows;
}

// Runs on environment changes and at the end of showDelegates. It also renews m_environment, which
// animates reads, so the two stay in step.
void MacThreadDelegatedSummary::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_card.resolve({RowShape::rounded(CardRadius), surfaceInk(Palette::surface, 1, Palette::ink, 0.055),
                    paletteInk(Palette::separator)},
                   m_environment);
    setRowMetrics(m_delegatesHeader->layout(), m_environment, 11, 8.5, 7);
    setRowMetrics(m_activityHeader->layout(), m_environment, 11, 8, 7);
    setRowMetrics(m_activityCountBox->layout(), m_environment, 5.5, 1.5, 0);
    for (const Pill& pill : m_pills)
        setRowMetrics(pill.box->layout(), m_environment, 6, 2, 3);
    setRowMetrics(m_delegateRowsLayout, m_environment, 0, 4, 0);
    for (const DelegateRow& row : std::as_const(m_delegateRows)) {
        setRowMetrics(row.button->layout(), m_environment, 11, 7, 8);
        setRowMetrics(row.statusBox->layout(), m_environment, 6, 2, 0);
        // Only the gap between the brand icon and the title is scaled here; the line keeps the
        // zero margins it was made with.
        row.titleLine->layout()->setSpacing(qRound(m_environment.scaled(5)));
    }
    setRowMetrics(m_activityRowsLayout, m_environment, 11, 7, 5);
}

void MacThreadDelegatedSummary::paintEvent(QPaintEvent*)
{
    // The card is drawn behind both sections and covers the whole widget, using the colours last
    // resolved in refreshEnvironment.
    QPainter painter(this);
    m_card.paint(painter, QRectF(rect()), false);
}
