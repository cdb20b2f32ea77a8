/*
 * Draws the facts of an open thread as a card of chips and lets a pull-request chip copy its link.
 * setDetail and setBrand store a changed value and run showFacts, which first settles m_shown,
 * then fills and hides the fact chips, and last calls showPullRequests to match the number of
 * buttons to the list. m_shown ties the parts together: the size hints, the painting and the
 * pull-request count all read it, so it has to be settled before the rest. A copy sets
 * m_copiedPRNumber and redraws only the pull-request row, and a timer takes it back later.
 */
#include "threaddetail/MacThreadContextStrip.h"

#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/PlainText.h"
#include "hub/AgentDisplayName.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "speaker/MacModelIcon.h"
#include "threaddetail/detail/LinkCopy.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

RowSurface chipSurface(qreal inkOpacity)
{
    return {RowShape::capsule(), paletteInk(Palette::ink, inkOpacity)};
}

// The chip gets an empty row layout at once, because the constructor and refreshEnvironment reach
// it through layout(). The layout belongs to the chip, and its margins and spacing are set in
// refreshEnvironment.
SurfaceBox* makeChip(qreal inkOpacity, QWidget* parent)
{
    auto* chip = new SurfaceBox(chipSurface(inkOpacity), parent);
    new QHBoxLayout(chip);
    return chip;
}

}  // namespace

// The members are initialised in the order of their declaration in the header, so the chips must
// stay declared above the texts that take them as parents. The two row layouts are made without a
// parent and get their owner below, from addLayout and setLayout.
MacThreadContextStrip::MacThreadContextStrip(QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_facts(new QHBoxLayout)
    , m_pullRequestRow(new QHBoxLayout)
    , m_modelChip(makeChip(0.065, this))
    , m_branchChip(makeChip(0.055, this))
    , m_runtimeChip(makeChip(0.055, this))
    , m_modelText(new TextView({10.5, QFont::DemiBold}, paletteInk(Palette::ink), m_modelChip))
    , m_branchText(new TextView({10.5, QFont::Medium, true}, paletteInk(Palette::secondaryInk), m_branchChip))
    , m_runtimeText(new TextView({10, QFont::DemiBold}, paletteInk(Palette::secondaryInk), m_runtimeChip))
    , m_pullRequestBox(new QWidget(this))
{
    setObjectName(u"thread-context-strip"_s);
    // The layout leaves the widget's size limits alone, so that sizeHint and minimumSizeHint can
    // answer 0 by 0 when there is nothing to show.
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    m_column->addLayout(m_facts);
    m_column->addWidget(m_pullRequestBox);
    m_pullRequestBox->setLayout(m_pullRequestRow);
    m_pullRequestRow->setContentsMargins(0, 0, 0, 0);
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->addWidget(m_modelChip, 0, Qt::AlignVCenter);
    m_facts->addWidget(m_branchChip, 0, Qt::AlignVCenter);
    m_facts->addWidget(m_runtimeChip, 0, Qt::AlignVCenter);
    m_facts->addStretch(1);
    // This stretch stays the last item of the row: showPullRequests inserts each new chip in front
    // of it, which keeps the chips to the left.
    m_pullRequestRow->addStretch(1);
    m_modelChip->layout()->addWidget(m_modelText);
    auto* branchSymbol = new SymbolView(u"arrow.triangle.branch"_s, 9.5, paletteInk(Palette::secondaryInk), m_branchChip);
    m_branchChip->layout()->addWidget(branchSymbol);
    m_branchChip->layout()->addWidget(m_branchText);
    // Cutting in the middle keeps both the start and the end of a long branch name readable.
    m_branchText->setLines(1, Qt::ElideMiddle);
    m_runtimeChip->layout()->addWidget(m_runtimeText);
    m_runtimeChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In a narrow strip only the model and branch chips may give up width; the runtime chip above
    // stays at its size hint.
    for (SurfaceBox* chip : {m_modelChip, m_branchChip})
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    // Child widgets would otherwise be shown along with the strip, so this first pass over an
    // empty detail hides the chips and the pull-request box.
    showFacts();
}

// A blank model counts as missing: with "  " as the model the label falls back to the display name
// of the provider, while " m1 " gives "m1". It is empty only when both are blank, and then the
// model chip is hidden.
std::optional<QString> MacThreadContextStrip::contextModelLabel(const Z5Detail& detail)
{
    if (const std::optional<QString> model = trimmedNonEmpty(detail.model))
        return model;
    return trimmedNonEmpty(agentDisplayName(detail.provider));
}

std::optional<QString> MacThreadContextStrip::contextBranchLabel(const Z5Detail& detail)
{
    return trimmedNonEmpty(detail.branch);
}

std::optional<QString> MacThreadContextStrip::contextRuntimeLabel(const Z5Detail& detail)
{
    return trimmedNonEmpty(detail.runtimeMode);
}

QString MacThreadContextStrip::pullRequestLabel(const Z5Detail::PullRequest& pullRequest)
{
    QString label = u"#"_s + QString::number(pullRequest.number);
    if (pullRequest.state)
        label += u" \u00B7 "_s + sanitizedTerminalText(*pullRequest.state);
    return label;
}

// An equal detail changes nothing on screen. A changed one leaves m_copiedPRNumber alone, so an
// update arriving during the copied feedback does not end it.
void MacThreadContextStrip::setDetail(const Z5Detail& detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    showFacts();
}

// The brand only adds an icon inside the model chip. It does not count towards m_shown, so a brand
// without any facts leaves the strip closed.
void MacThreadContextStrip::setBrand(std::optional<MacModelBrand> brand)
{
    if (brand == m_brand)
        return;
    m_brand = brand;
    showFacts();
}

void MacThreadContextStrip::showFacts()
{
    const std::optional<QString> model = contextModelLabel(m_detail);
    const std::optional<QString> branch = contextBranchLabel(m_detail);
    const std::optional<QString> runtime = contextRuntimeLabel(m_detail);
    const bool anyPullRequest = m_detail.pullRequestDetails && !m_detail.pullRequestDetails->isEmpty();
    const bool shown = model || branch || runtime || anyPullRequest;
    // The size hints and paintEvent depend on m_shown, so the holder's layout must ask again and
    // the card must be repainted, but only when the value flips.
    if (shown != m_shown) {
        m_shown = shown;
        updateGeometry();
        update();
    }
    m_modelText->setText(sanitizedTerminalText(model.value_or(QString())));
    // The model keeps a readable minimum when the row is squeezed, but not more than its text
    // needs: at a scale of 1 a text 60 wide gets 60 and one 140 wide gets 90. The text must be set
    // first, since the size hint is taken from it.
    m_modelText->setMinimumWidth(std::min(m_modelText->sizeHint().width(), qRound(MacControlEnvironment::of(this).scaled(90))));
    m_branchText->setText(sanitizedTerminalText(branch.value_or(QString())));
    m_runtimeText->setText(sanitizedTerminalText(runtime.value_or(QString())));
    m_modelChip->setVisible(shown && model);
    m_branchChip->setVisible(shown && branch);
    m_runtimeChip->setVisible(shown && runtime);
    // The brand icon has one brand for its life: a new brand gets a new icon.
    if (m_brandIcon && (!m_brand || m_brandIcon->brand() != *m_brand)) {
        delete m_brandIcon;
        m_brandIcon = nullptr;
    }
    if (m_brand && !m_brandIcon) {
        m_brandIcon = new MacModelIcon(*m_brand, 11, m_modelChip);
        // Position 0 puts the icon in front of the model text, which has been in the layout since
        // the constructor.
        static_cast<QHBoxLayout*>(m_modelChip->layout())->insertWidget(0, m_brandIcon, 0, Qt::AlignVCenter);
    }
    showPullRequests();
}

void MacThreadContextStrip::showPullRequests()
{
    const QList<Z5Detail::PullRequest> all = m_detail.pullRequestDetails.value_or(QList<Z5Detail::PullRequest>());
    // Five pull requests give three chips, and a closed strip gives none.
    const qsizetype count = m_shown ? std::min<qsizetype>(all.size(), MaximumPullRequests) : 0;
    while (m_pullRequestChips.size() < count) {
        PullRequestChip chip;
        chip.button = new RowButton(chipSurface(0.07), m_pullRequestBox);
        auto* row = new QHBoxLayout(chip.button);
        chip.symbol = chip.button->labelPart(new SymbolView(u"arrow.triangle.pull"_s, 9.5, paletteInk(Palette::ink)));
        chip.text = chip.button->labelPart(new TextView({10.5, QFont::Medium}, paletteInk(Palette::ink)));
        row->addWidget(chip.symbol, 0, Qt::AlignVCenter);
        row->addWidget(chip.text, 0, Qt::AlignVCenter);
        chip.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The index is the number of chips so far, which is the place just before the trailing
        // stretch: with two chips present the third goes to index 2.
        m_pullRequestRow->insertWidget(int(m_pullRequestChips.size()), chip.button);
        m_pullRequestChips.append(chip);
        // The new chip must already be in m_pullRequestChips, because refreshEnvironment sets the
        // metrics by going through that list.
        refreshEnvironment();
    }
    // Surplus chips go from the end. Deleting the button also deletes its symbol and text, which
    // its layout made children of it, so the dropped pointers need no further care.
    while (m_pullRequestChips.size() > count)
        delete m_pullRequestChips.takeLast().button;
    for (qsizetype i = 0; i < count; ++i)
        showPullRequest(m_pullRequestChips[i], all[i]);
    m_pullRequestBox->setVisible(count > 0);
}

void MacThreadContextStrip::showPullRequest(PullRequestChip& chip, const Z5Detail::PullRequest& pullRequest)
{
    // The match is by number and not by position, so the check mark follows its pull request when
    // a new detail reorders the list.
    const bool copied = m_copiedPRNumber == pullRequest.number;
    const QString label = pullRequestLabel(pullRequest);
    chip.symbol->setSymbol(copied ? u"checkmark"_s : u"arrow.triangle.pull"_s);
    chip.text->setText(copied ? localized("Copied PR link") : label);
    chip.button->setAccessibleName(chip.text->text());
    chip.button->setEnabled(pullRequest.url.has_value());
    setPlainToolTip(chip.button, pullRequest.url ? u"Copy "_s + sanitizedTerminalText(*pullRequest.url) : label);
    // Chips are reused on each redraw. Without dropping the old connection, one click would also
    // copy the links of the pull requests this chip showed before.
    chip.button->disconnect(this);
    // The lambda keeps its own copy of the pull request, because the list it came from is local to
    // showPullRequests and gone by the time of the click.
    connect(chip.button, &QAbstractButton::clicked, this, [this, pullRequest] { copyPullRequestLink(pullRequest); });
}

void MacThreadContextStrip::copyPullRequestLink(const Z5Detail::PullRequest& pullRequest)
{
    // Without a link both the clipboard and any feedback already showing stay as they are.
    if (!pullRequest.url || pullRequest.url->isEmpty())
        return;
    copyPlainText(copyableLink(*pullRequest.url));
    const qint64 number = pullRequest.number;
    setCopiedPRNumber(number);
    // The timer clears only its own number. With 42 copied at 0 ms and 43 at 1000 ms, the first
    // timer finds 43 at 1500 ms and leaves it, and the second clears it at 2500 ms. Having the
    // strip as context drops the timer if the strip is destroyed first.
    QTimer::singleShot(CopiedMilliseconds, this, [this, number] {
        if (m_copiedPRNumber == number)
            setCopiedPRNumber(std::nullopt);
    });
}

void MacThreadContextStrip::setCopiedPRNumber(std::optional<qint64> number)
{
    if (number == m_copiedPRNumber)
        return;
    m_copiedPRNumber = number;
    showPullRequests();
}

// The pointers hold only until the next redraw with fewer pull requests, which deletes the surplus
// buttons.
QList<RowButton*> MacThreadContextStrip::pullRequestChips() const
{
    QList<RowButton*> buttons;
    for (const PullRequestChip& chip : m_pullRequestChips)
        buttons.append(chip.button);
    return buttons;
}

// Resolves the card's colours and sets every margin and spacing that depends on the scale. It runs
// on environment changes and again after each added pull-request chip, so it must stay harmless to
// repeat.
void MacThreadContextStrip::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    m_card.resolve({RowShape::rounded(9), surfaceInk(Palette::surface, 1, Palette::ink, 0.045),
                    paletteInk(Palette::separator, 0.7)},
                   environment);
    setRowMetrics(m_column, environment, 9, 7, 5);
    m_facts->setSpacing(qRound(environment.scaled(6)));
    m_pullRequestRow->setSpacing(qRound(environment.scaled(5)));
    setRowMetrics(m_modelChip->layout(), environment, 7, 3, 4);
    setRowMetrics(m_branchChip->layout(), environment, 7, 3, 3.5);
    setRowMetrics(m_runtimeChip->layout(), environment, 6.5, 3, 0);
    for (const PullRequestChip& chip : std::as_const(m_pullRequestChips))
        setRowMetrics(chip.button->layout(), environment, 7, 3, 4);
}

// The zero size takes effect through updateGeometry in showFacts, which makes the holder's layout
// ask again.
QSize MacThreadContextStrip::sizeHint() const
{
    return m_shown ? QWidget::sizeHint() : QSize(0, 0);
}

QSize MacThreadContextStrip::minimumSizeHint() const
{
    return m_shown ? QWidget::minimumSizeHint() : QSize(0, 0);
}

void MacThreadContextStrip::paintEvent(QPaintEvent*)
{
    // A holder may still give the closed strip some room, and then no empty card should appear in
    // it.
    if (!m_shown)
        return;
    QPainter painter(this);
    m_card.paint(painter, QRectF(rect()), false);
}
