/*
 * Builds the widgets that name a recipient and let the user pick another. Free functions turn a
 * SessionCard into texts and a symbol name; MacRecipientRow takes these once, at construction, and
 * paints the icon and checkmark beside its text labels. MacRecipientCard frames a single row,
 * while MacRecipientChooser wraps one row per card in a button and passes clicks on as signals.
 * The widgets have no way to take a changed card, so showing new data needs new widgets.
 */
#include "talkviews/MacRecipientViews.h"

#include "design/ControlPainting.h"
#include "design/LayoutMetrics.h"
#include "design/MacCard.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacRowDivider.h"
#include "design/MacSurfaceFill.h"
#include "design/MacSymbol.h"
#include "hub/AgentRuntime.h"
#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "talkviews/TalkText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal TileSide = 28;
constexpr qreal TileRadius = 8;
constexpr qreal ListRadius = 12;
constexpr qreal RowPadding = 8;
constexpr qreal RowSpacing = 8;
constexpr qreal CheckSide = 14;
const QString Dot = u" · "_s;

// Empty parts are dropped before joining, so no separator is left dangling: "A", "" and "B" give
// "A · B".
QString joinedNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(Dot);
}

// A recipient as a plain button: its row is the label, and hover, press and focus ring are the
// button's own.
class RecipientChoiceButton final : public MacButton {
public:
    RecipientChoiceButton(MacRecipientRow* row, QWidget* parent)
        : MacButton(QString(), talkAccentTextStyle(), parent)
    {
        auto* padded = new QHBoxLayout(this);
        // The row lies on top of the button, so it lets mouse events through; the button is then
        // the target of hover and press.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        padded->addWidget(row);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        MacEnvironment::observe(this, [this, padded] {
            const int padding = LayoutMetrics::pixels(environment().scaled(RowPadding));
            padded->setContentsMargins(padding, padding, padding, padding);
        });
    }

    // The button's own text is empty, so both size hints come from the layout that holds the row.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
};

// The rows' rounded surface with its separator border.
class ChoiceList final : public QWidget {
public:
    explicit ChoiceList(QWidget* parent)
        : QWidget(parent)
    {
        MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = m_environment.scaled(ListRadius);
        // The fill is painted first and the border over it; in the other order the fill would
        // cover the border.
        MacSurfaceFill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(MacPalette::surface)}.paint(
            painter, MacPanelEdgeMask::roundedRect(rect(), radius), m_environment.appearance);
        ControlPainting::strokeInside(painter, rect(), radius, m_environment.colour(MacPalette::separator), 1);
    }

private:
    MacControlEnvironment m_environment;
};

}  // namespace

RecipientTexts recipientTexts(const SessionCard& card, const QList<SessionCard>& eligible)
{
    RecipientTexts texts{card.displayName(), card.agentMachineCaption()};
    // The subtitle is worked out against the eligible cards, so the same card can get a longer
    // title in one list than in another. Without a subtitle the title is just the display name.
    if (const std::optional<QString> subtitle = card.disambiguatingSubtitle(eligible))
        texts.title += Dot + *subtitle;
    return texts;
}

QString recipientKeyDetail(const SessionCard& card)
{
    // A missing machine and an empty one are treated alike: both go on to the line that adds the
    // origin.
    if (card.machine && !card.machine->isEmpty())
        return card.agentMachineCaption();
    // The origin is cleaned before it is cut, so the limit applies to the text as shown. An empty
    // origin leaves the caption alone, without a separator.
    return joinedNonEmpty(
        {card.agentMachineCaption(), graphemePrefix(sanitizedDisplayText(card.origin), DisplayTextLimit)});
}

QString recipientSymbol(const SessionCard& card)
{
    return agentRuntimeKind(card.agent) == AgentRuntimeKind::claude ? u"asterisk"_s : u"terminal"_s;
}

// m_tile and m_check are empty widgets that only reserve space: the layout places them, and
// paintEvent() draws the icon and the checkmark at their positions. They must stay direct children
// of this row, or their geometry would be in other coordinates.
MacRecipientRow::MacRecipientRow(const SessionCard& card, const QList<SessionCard>& eligible, bool marked,
                                 QWidget* parent)
    : QWidget(parent)
    , m_symbol(recipientSymbol(card))
    , m_texts(recipientTexts(card, eligible))
    , m_marked(marked)
    , m_tile(new QWidget(this))
    , m_check(new QWidget(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    auto* title = new MacTextLabel(m_texts.title, MacTextLabel::Font::headlineSemibold, MacPalette::ink, this);
    title->setObjectName(u"recipient-title"_s);
    title->elided();
    column->addWidget(title);
    // No label is made for an empty detail, so it takes up no line and a search for
    // "recipient-detail" finds nothing.
    if (!m_texts.detail.isEmpty()) {
        auto* detail = new MacTextLabel(m_texts.detail, MacTextLabel::Font::callout, MacPalette::inkSecondary, this);
        detail->setObjectName(u"recipient-detail"_s);
        detail->elided();
        column->addWidget(detail);
    }
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    // A hidden widget takes no room in the layout, so an unmarked row gives its text the full
    // width.
    m_check->setVisible(marked);
    // Both texts go into one name, which the chooser also copies to the button around the row.
    setAccessibleName(joinedNonEmpty({m_texts.title, m_texts.detail}));
    // The spacings and both fixed sizes are set in one place because they all come from the
    // environment's scale.
    MacEnvironment::observe(this, [this, row, column] {
        m_environment = MacControlEnvironment::of(this);
        row->setSpacing(LayoutMetrics::pixels(m_environment.scaled(RowSpacing)));
        column->setSpacing(LayoutMetrics::pixels(m_environment.scaled(4)));
        const int tile = LayoutMetrics::pixels(m_environment.scaled(TileSide));
        m_tile->setFixedSize(tile, tile);
        const int check = LayoutMetrics::pixels(m_environment.scaled(CheckSide));
        m_check->setFixedSize(check, check);
    });
}

void MacRecipientRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = m_tile->geometry();
    MacSurfaceFill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(MacPalette::surface)}.paint(
        painter, MacPanelEdgeMask::roundedRect(tile, m_environment.scaled(TileRadius)), m_environment.appearance);
    // The icon takes 55 percent of the tile: a tile 28 wide gives 15.4, and moving back by half of
    // that from the centre puts it in the middle.
    const qreal symbol = tile.width() * 0.55;
    const QPixmap icon = macTintedSymbol(m_symbol, m_environment.colour(MacPalette::ink), symbol, devicePixelRatioF());
    painter.drawPixmap(QRectF(tile.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)), icon,
                       QRectF(icon.rect()));
    // Only the checkmark is painted below, so an unmarked row is finished here.
    if (!m_marked)
        return;
    const QColor tint = m_environment.theme.accentColours ? m_environment.colour(m_environment.theme.swatches.accentInk)
                                                          : m_environment.colour(MacPalette::ink);
    const QRectF check = m_check->geometry();
    const QPixmap mark = macTintedSymbol(u"checkmark"_s, tint, check.width(), devicePixelRatioF());
    painter.drawPixmap(check, mark, QRectF(mark.rect()));
}

// Without showsChange no button is built and changeButton() stays null, so callers must check it.
// A click is only passed on as changeRequested(); the card itself does not change.
MacRecipientCard::MacRecipientCard(const SessionCard& card, const QList<SessionCard>& eligible, bool showsChange,
                                   bool marked, QWidget* parent)
    : QWidget(parent)
    , m_row(new MacRecipientRow(card, eligible, marked))
{
    setObjectName(u"voice-recipient-card"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new MacCard(this);
    outer->addWidget(surface);
    auto* header = new QHBoxLayout;
    header->addWidget(new MacTextLabel(localized("To"), MacTextLabel::Font::cardLabel, MacPalette::inkSecondary));
    if (showsChange) {
        header->addStretch(1);
        m_change = new MacButton(localized("Change recipient", "MacPolish"), talkAccentTextStyle());
        m_change->setObjectName(u"change-voice-destination"_s);
        m_change->setAccessibleName(m_change->text());
        connect(m_change, &QAbstractButton::clicked, this, &MacRecipientCard::changeRequested);
        header->addWidget(m_change);
    }
    surface->contentLayout()->addLayout(header);
    surface->addWidget(m_row);
}

// `list` decides which rows appear and in what order, while `eligible` serves only to tell similar
// names apart in their titles.
MacRecipientChooser::MacRecipientChooser(const QList<SessionCard>& list, const QList<SessionCard>& eligible,
                                         const QString& current, bool offersKeep, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"voice-recipient-chooser"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new MacTextLabel(localized("Choose a recipient", "MacPolish"), MacTextLabel::Font::headlineSemibold,
                                    MacPalette::ink));
    // keepButton() stays null unless this branch runs.
    if (offersKeep) {
        header->addStretch(1);
        m_keep = new MacButton(localized("Keep current recipient", "MacPolish"), talkAccentTextStyle());
        m_keep->setObjectName(u"voice-keep-recipient"_s);
        m_keep->setAccessibleName(m_keep->text());
        connect(m_keep, &QAbstractButton::clicked, this, &MacRecipientChooser::keepCurrent);
        header->addWidget(m_keep);
    }
    column->addLayout(header);
    // With nothing to choose from, a note takes the place of the rows. m_rows stays empty, so
    // focusRow() answers false and setRowsEnabled() has no effect, while a keep button built above
    // remains usable.
    if (list.isEmpty()) {
        column->addWidget(
            new MacTextLabel(localized("No available recipient", "MacPolish"), MacTextLabel::Font::callout, MacPalette::inkSecondary));
        return;
    }
    auto* surface = new ChoiceList(this);
    auto* rows = new QVBoxLayout(surface);
    // The margin of 1 keeps the rows off the border that ChoiceList strokes just inside its edge;
    // child widgets paint over their parent and would hide it.
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (const SessionCard& card : list) {
        // A divider goes above a card whose id differs from the first one's: ids a, b and c get
        // dividers before b and c, and none at the top or bottom.
        if (card.id() != list.first().id())
            rows->addWidget(new MacRowDivider(surface));
        // An empty key means there is no current recipient, so it must not match a card.
        const bool marked = !current.isEmpty() && card.id() == current;
        auto* row = new MacRecipientRow(card, eligible, marked);
        auto* button = new RecipientChoiceButton(row, surface);
        // focusRow() builds the same name to find a row, so the two must change together.
        button->setObjectName(u"voice-recipient-"_s + card.id());
        // The button has no text of its own to be announced, so it borrows the row's name.
        button->setAccessibleName(row->accessibleName());
        button->setSelected(marked);
        // The card is captured by value: the click comes long after the loop, when the caller's
        // list may be gone.
        connect(button, &QAbstractButton::clicked, this, [this, card] { Q_EMIT chosen(card); });
        rows->addWidget(button);
        // m_rows lists the buttons in the order of `list`, without the dividers; the surface owns
        // them as their parent.
        m_rows.append(button);
    }
    column->addWidget(surface);
}

bool MacRecipientChooser::focusRow(const QString& key)
{
    for (MacButton* row : std::as_const(m_rows)) {
        // The whole name is compared, so the key must be a complete card id and not a part of one.
        if (row->objectName() == u"voice-recipient-"_s + key) {
            row->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void MacRecipientChooser::setRowsEnabled(bool enabled)
{
    // Only the recipient buttons are switched; the keep button stays as it is.
    for (MacButton* row : std::as_const(m_rows))
        row->setEnabled(enabled);
}
