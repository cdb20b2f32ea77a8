/*
 * Draws a preview as one column of headers and clickable rows. MacInboxPreviewSection::present()
 * stores the preview, flattens its sections into keyed entries and syncs these with the widgets in
 * the column, so a widget whose key stays is kept. A row settles its own icon, names and tooltip,
 * paints its title and status by hand, and on a click its current card goes to the callback.
 * Headers and rows take their fonts and colours from the environment, and the section its gaps, so
 * they are worked out again when it changes. speakingCard() stands apart: it only looks up a card.
 */
#include "home/MacInboxPreviewSection.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/PlainText.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "speaker/MacMeterReading.h"
#include "speaker/MacModelIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacInboxPreview::Kind;

constexpr qreal SectionSpacing = 6;
constexpr qreal RowSpacing = 2;
constexpr qreal HeaderPoints = 9.5;
constexpr qreal HeaderTracking = 1.2;
constexpr qreal HeaderOpacity = 0.8;
constexpr qreal IconSize = 12;
constexpr qreal TitlePoints = 12;
constexpr qreal StatusPoints = 10.5;
constexpr qreal Spacing = 7;
// LeastGap, DotSide, DotGap and CornerRadius are used as they are, while the paddings and the
// spacings go through the environment's scaled().
constexpr qreal LeastGap = 6;
constexpr qreal DotSide = 5;
constexpr qreal DotGap = 4;
constexpr qreal HorizontalPadding = 6;
constexpr qreal VerticalPadding = 4;
constexpr qreal CornerRadius = 7;
constexpr qreal HoverOpacity = 0.08;

// A section header: upper-case monospaced text in the muted token colour.
class PreviewHeader final : public QLabel {
public:
    PreviewHeader(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setAccessibleDescription(localized("Heading"));
        // Font and colour are set inside the observer, so a change of environment also reaches a
        // header that is already on screen.
        MacEnvironment::observe(this, [this] {
            const MacControlEnvironment environment = MacControlEnvironment::of(this);
            QFont font = environment.font(HeaderPoints, QFont::DemiBold);
            // The style hint guides Qt's choice of a substitute when the family named next is not
            // installed.
            font.setStyleHint(QFont::Monospace);
            font.setFamily(u"monospace"_s);
            font.setLetterSpacing(QFont::AbsoluteSpacing, HeaderTracking);
            setFont(font);
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText,
                             withOpacity(QColor(MacGlassTokens::resolve(this).muted), HeaderOpacity));
            setPalette(colours);
        });
    }
};

}  // namespace

MacInboxPreviewRow::MacInboxPreviewRow(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleDescription(localized("Opens the thread"));
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

void MacInboxPreviewRow::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_tokens = MacGlassTokens::resolve(this);
    updateGeometry();
    placeIcon();
}

void MacInboxPreviewRow::present(const MacInboxPreview::Row& row)
{
    // The icon is settled before the equality check below: a new row whose data equals the default
    // m_row would otherwise return early and never get one.
    const MacModelBrand brand = modelBrand(row.card.agent, row.card.model).value_or(MacModelBrand::other);
    if (!m_icon || m_icon->brand() != brand) {
        delete m_icon;
        m_icon = new MacModelIcon(brand, IconSize, this);
        // Presses on the icon fall through to the button, so the whole row is one click target.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child made after its parent was shown stays hidden until it is shown itself.
        m_icon->show();
    }
    if (row == m_row)
        return;
    m_row = row;
    setObjectName(u"inbox-row-"_s + MacInboxPreview::rawText(row.kind));
    setAccessibleName(row.title + u", "_s + row.status);
    // The painted title may be cut short, so the tooltip carries it in full.
    setPlainToolTip(this, row.title);
    placeIcon();
    update();
}

QColor MacInboxPreviewRow::accent() const
{
    return QColor(m_row.kind == Kind::needsYou ? m_tokens.needsYou : m_tokens.active);
}

QSize MacInboxPreviewRow::sizeHint() const
{
    // The taller of title line and icon sets the height. With a 15 high title line and a scale of
    // 1 that is max(15, 12) + 2 * 4 = 23. The width is a fixed hint that ignores the title, since
    // painting shortens it to fit.
    const qreal line = std::max(QFontMetricsF(m_environment.font(TitlePoints, QFont::Medium)).height(),
                                m_environment.scaled(IconSize));
    return QSize(120, qCeil(line + 2 * m_environment.scaled(VerticalPadding)));
}

void MacInboxPreviewRow::placeIcon()
{
    // There is no icon before the first present(), but the environment may already call for a
    // refresh.
    if (!m_icon)
        return;
    const QSize side = m_icon->sizeHint();
    m_icon->setGeometry(qRound(m_environment.scaled(HorizontalPadding)), (height() - side.height()) / 2,
                        side.width(), side.height());
}

void MacInboxPreviewRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void MacInboxPreviewRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void MacInboxPreviewRow::paintEvent(QPaintEvent*)
{
    // No resize handler moves the icon, so it is centred again here for the current height.
    // Setting an unchanged geometry does nothing.
    placeIcon();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
        painter.fillPath(shape, withOpacity(QColor(m_tokens.ink), HoverOpacity));
    }
    const qreal padding = m_environment.scaled(HorizontalPadding);
    const QFont statusFont = m_environment.font(StatusPoints, QFont::DemiBold);
    const QFontMetricsF statusMetrics(statusFont);
    // The layout runs from the right edge inwards. With a width of 240, a scale of 1 and a status
    // 40 wide, the status block takes 5 + 4 + 40 = 49 and starts at 234 - 49 = 185. The title
    // starts at 6 + 12 + 7 = 25 and gets 185 - 6 - 25 = 154.
    const qreal statusWidth = DotSide + DotGap + statusMetrics.horizontalAdvance(m_row.status);
    const qreal right = width() - padding;
    const qreal middle = height() / 2.0;

    // The status is never compressed; the title gives way.
    const QColor accentColour = accent();
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentColour);
    const qreal statusLeft = right - statusWidth;
    painter.drawEllipse(QRectF(statusLeft, middle - DotSide / 2, DotSide, DotSide));
    painter.setFont(statusFont);
    painter.setPen(accentColour);
    painter.drawText(QRectF(statusLeft + DotSide + DotGap, 0, statusWidth, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_row.status);

    const QFont titleFont = m_environment.font(TitlePoints, QFont::Medium);
    const qreal titleLeft = padding + m_environment.scaled(IconSize) + m_environment.scaled(Spacing);
    // In a very narrow row the status would push this below zero; the title then gets no width at
    // all.
    const qreal titleWidth = std::max<qreal>(0, statusLeft - LeastGap - titleLeft);
    painter.setFont(titleFont);
    painter.setPen(QColor(m_tokens.ink));
    painter.drawText(QRectF(titleLeft, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titleFont).elidedText(m_row.title, Qt::ElideRight, titleWidth));
}

MacInboxPreviewSection::MacInboxPreviewSection(std::function<void(const SessionCard&)> open, QWidget* parent)
    : QWidget(parent), m_open(std::move(open)), m_column(new QVBoxLayout(this))
{
    registerAccessibleInterface<MacInboxPreviewSection, GroupAccessible>();
    setObjectName(u"home-inbox"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The keyed entries need their column before the first sync() in present().
    m_entries.setColumn(m_column);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

QString MacInboxPreviewSection::header(Kind kind)
{
    switch (kind) {
    case Kind::pinnedActive:
        return u"PINNED & ACTIVE"_s;
    case Kind::working:
        return u"WORKING"_s;
    case Kind::needsYou:
        return u"NEEDS YOU"_s;
    }
    // Reached only by a value outside the enumeration, as the switch returns for each named kind.
    return {};
}

void MacInboxPreviewSection::refreshEnvironment()
{
    // Rows are 2·s apart and sections 6·s: a later section's header carries the difference.
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // Both gaps are rounded before they are subtracted, so layout spacing and header margin add up
    // to exactly sectionGap: at a scale of 1 the spacing is 2, the margin 4 and the sum 6. The
    // first header gets no margin, which keeps the column flush with its top.
    const int rowGap = qRound(environment.scaled(RowSpacing));
    const int sectionGap = qRound(environment.scaled(SectionSpacing));
    m_column->setSpacing(rowGap);
    const QList<QWidget*> shown = headers();
    for (QWidget* each : shown)
        each->setContentsMargins(0, each == shown.value(0) ? 0 : sectionGap - rowGap, 0, 0);
}

void MacInboxPreviewSection::present(const MacInboxPreview& preview)
{
    // An unchanged preview, which may arrive on every draw, costs one comparison and touches no
    // widget.
    if (preview == m_preview)
        return;
    m_preview = preview;
    // A header is kept by its section, a row by its thread.
    struct Entry {
        // The prefixes keep section keys and row keys apart. A row's id includes its kind, so a
        // thread that moves to another section gets a new key.
        QString key;
        const MacInboxPreview::Section* section;
        const MacInboxPreview::Row* row;
    };
    QList<Entry> entries;
    // The entries point into m_preview and not into the argument, so m_preview must stay untouched
    // until sync() is done. Reading it as const keeps the lists, shared with the caller's copy,
    // from detaching.
    for (const MacInboxPreview::Section& section : std::as_const(m_preview.sections)) {
        entries.append({u"section:"_s + section.id(), &section, nullptr});
        for (const MacInboxPreview::Row& row : section.rows)
            entries.append({u"row:"_s + row.id(), &section, &row});
    }
    m_entries.sync(
        entries, [](const Entry& entry) { return entry.key; },
        [this](const Entry& entry) -> QWidget* {
            if (!entry.row)
                return new PreviewHeader(header(entry.section->kind), this);
            auto* shown = new MacInboxPreviewRow(this);
            // The card is read at the time of the click, so a row updated in place opens what it
            // shows now.
            connect(shown, &QAbstractButton::clicked, this, [this, shown] {
                if (m_open)
                    m_open(shown->row().card);
            });
            shown->present(*entry.row);
            return shown;
        },
        [](QWidget* widget, const Entry& entry) {
            // A header's text follows from its kind, which is part of its key, so only rows need
            // an update. The "row:" prefix makes the cast sound: a widget under such a key was
            // made as a MacInboxPreviewRow.
            if (entry.row)
                static_cast<MacInboxPreviewRow*>(widget)->present(*entry.row);
        });
    for (QWidget* widget : m_entries.rows())
        widget->show();
    // Sections may have come, gone or moved, so the header that goes without a top margin can be
    // another one now.
    refreshEnvironment();
}

QList<MacInboxPreviewRow*> MacInboxPreviewSection::rows() const
{
    // Read from the layout, so the result is in display order.
    QList<MacInboxPreviewRow*> shown;
    for (int at = 0; at < m_column->count(); ++at) {
        if (auto* row = qobject_cast<MacInboxPreviewRow*>(m_column->itemAt(at)->widget()))
            shown.append(row);
    }
    return shown;
}

QList<QWidget*> MacInboxPreviewSection::headers() const
{
    QList<QWidget*> shown;
    for (int at = 0; at < m_column->count(); ++at) {
        QWidget* widget = m_column->itemAt(at)->widget();
        // PreviewHeader has no Q_OBJECT and cannot be the target of qobject_cast, so a header is
        // known as a widget that is not a row.
        if (widget && !qobject_cast<MacInboxPreviewRow*>(widget))
            shown.append(widget);
    }
    return shown;
}

std::optional<SessionCard> speakingCard(const MacHubModel& hub, const std::optional<MacMeterMetadata>& metadata,
                                        const QList<SessionCard>& extraSessions)
{
    const QList<SessionCard> cards = hub.mergedSessions(extraSessions);
    // Metadata that names a thread without a matching card does not end the search; the hub's
    // speaking line is tried next.
    if (metadata && metadata->hasContent()) {
        if (std::optional<SessionCard> named = hub.sessionCard(metadata->origin, metadata->thread, cards))
            return named;
    }
    if (const std::optional<Line>& line = hub.speaking())
        return hub.sessionCard(line->origin, line->threadID, cards);
    return std::nullopt;
}
