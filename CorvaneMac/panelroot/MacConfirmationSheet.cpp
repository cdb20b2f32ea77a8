#include "panelroot/MacConfirmationSheet.h"

#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacPanelFooter.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSoftBlur.h"
#include "design/MacSurfaceFill.h"
#include "hub/DisplayText.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal CornerRadius = 16;
constexpr qreal ShadowOpacity = 0.42;
constexpr qreal ShadowRadius = 14;
constexpr qreal ShadowLift = 4;
constexpr int DetailPadding = 16;
constexpr int DetailSpacing = 8;
constexpr int TargetSpacing = 6;
constexpr int KeyValueGap = 12;
constexpr int PayloadPadding = 9;
constexpr qreal PayloadRadius = 7;
constexpr qreal UnarmedOpacity = 0.55;
constexpr qreal RingRadius = 7 + ControlPainting::FocusRingRoom;
constexpr qreal TitlePoints = 16;
constexpr qreal CalloutPoints = 12;
constexpr qreal HeadlinePoints = 13;
const QString KeySeparator = u" · "_s;

// Top corners rounded, bottom corners square.
QPainterPath sheetShape(const QRectF& rect)
{
    QPainterPath shape = MacPanelEdgeMask::roundedRect(rect.adjusted(0, 0, 0, CornerRadius), CornerRadius);
    QPainterPath clip;
    clip.addRect(rect);
    return shape.intersected(clip);
}

bool isKeyLine(const QString& line)
{
    const qsizetype separator = line.indexOf(KeySeparator);
    if (separator < 0)
        return false;
    const QString label = line.left(separator);
    for (const char* key : {"Machine", "Project", "Agent", "Model", "Thread"}) {
        if (label == localized(key))
            return true;
    }
    return false;
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// The payload's rounded card-role surface.
class PayloadBox final : public QWidget {
public:
    explicit PayloadBox(QWidget* parent) : QWidget(parent)
    {
        MacEnvironment::observe(this, [this] {
            m_level = MacEnvironment::value<MacGlassKey>(this);
            m_appearance = MacDrawingAppearance::of(this);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const MacSurfaceFill fill{m_level, MacSurfaceRole::card, MacPalette::canvas.resolve(m_appearance)};
        fill.paint(painter, MacPanelEdgeMask::roundedRect(rect(), PayloadRadius), m_appearance);
    }

private:
    MacGlassLevel m_level;
    MacDrawingAppearance m_appearance;
};

// The ring around a focused sheet button, 3 points outside it; takes no clicks.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        MacEnvironment::observe(this, [this] {
            m_colour = MacEnvironment::value<MacThemeKey>(this).swatches.focus.resolve(
                MacDrawingAppearance::of(this).scheme);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ControlPainting::strokeInside(painter, rect(), RingRadius, m_colour, ControlPainting::FocusRingWidth);
    }

private:
    QColor m_colour;
};

}  // namespace

MacConfirmationSheet::MacConfirmationSheet(MacPanelConfirmation sheet, MacPanelState& panel, const Clock& clock,
                                           QWidget* parent)
    : QWidget(parent)
    , m_sheet(std::move(sheet))
    , m_panel(panel)
    , m_clock(clock)
{
    setObjectName(u"confirmation-sheet"_s);
    setAccessibleName(sanitizedDisplayText(m_sheet.title));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, TopPadding, 0, 0);
    stack->setSpacing(0);
    m_details = buildDetails();
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_details);
    // The sheet paints its own body under the scrolling details.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_details->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 1);
    m_footer = buildFooter();
    stack->addWidget(m_footer);

    m_safeRing = new FocusRing(m_footer);
    m_confirmRing = new FocusRing(m_footer);
    for (MacButton* button : {m_safe, m_confirm})
        button->installEventFilter(this);
    m_details->installEventFilter(this);

    connect(&m_panel, &MacPanelState::sheetFocusChanged, this, &MacConfirmationSheet::focusButton);
    connect(&m_panel, &MacPanelState::confirmPointerArmedChanged, this, &MacConfirmationSheet::updateArmed);
    MacEnvironment::observe(this, [this] { applyEnvironment(); });
    updateArmed();
    placeFocusRings();
}

QWidget* MacConfirmationSheet::buildDetails()
{
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(DetailPadding, DetailPadding, DetailPadding, DetailPadding);
    column->setSpacing(DetailSpacing);
    column->setAlignment(Qt::AlignTop);

    // Hub text can reach the title (a tool's name, say); sanitising leaves the application's own
    // texts as they are.
    QLabel* title = textLabel(sanitizedDisplayText(m_sheet.title), macFont(TitlePoints, QFont::DemiBold), details);
    title->setObjectName(u"confirmation-title"_s);
    column->addWidget(title);
    if (!m_sheet.message.isEmpty()) {
        QLabel* message = textLabel(sanitizedDisplayLines(m_sheet.message), macFont(13, QFont::Normal), details);
        message->setObjectName(u"confirmation-message"_s);
        m_secondaryText.append(message);
        column->addWidget(message);
    }
    if (m_sheet.target)
        column->addWidget(buildTarget(*m_sheet.target));
    if (m_sheet.payload) {
        auto* box = new PayloadBox(details);
        box->setObjectName(u"confirmation-payload"_s);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(PayloadPadding, PayloadPadding, PayloadPadding, PayloadPadding);
        QLabel* payload = textLabel(sanitizedDisplayLines(*m_sheet.payload), macFont(13, QFont::Normal), box);
        makeSelectable(payload);
        inside->addWidget(payload);
        column->addWidget(box);
    }
    if (m_sheet.expiresAt) {
        const QString time = QLocale().toString(m_sheet.expiresAt->toLocalTime().time(), QLocale::ShortFormat);
        QLabel* expiry = textLabel(localized("Expires at %1").arg(time), macFont(CalloutPoints, QFont::Normal), details);
        expiry->setObjectName(u"confirmation-expiry"_s);
        m_secondaryText.append(expiry);
        column->addWidget(expiry);
    }
    return details;
}

QList<MacConfirmationSheet::TargetRow> MacConfirmationSheet::targetRows(const QString& target)
{
    const QString heading = target.split(u'\n').constFirst();
    QList<TargetRow> rows;
    for (const QString& line : sanitizedDisplayLines(target).split(u'\n')) {
        if (isKeyLine(line))
            rows.append(TargetRow::key);
        else if (line == heading)
            rows.append(TargetRow::heading);
        else
            rows.append(TargetRow::plain);
    }
    return rows;
}

QWidget* MacConfirmationSheet::buildTarget(const QString& target)
{
    auto* card = new MacCard;
    card->setObjectName(u"confirmation-target"_s);
    auto* lines = new QWidget(card);
    auto* stack = new QVBoxLayout(lines);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(TargetSpacing);
    const QStringList shown = sanitizedDisplayLines(target).split(u'\n');
    const QList<TargetRow> kinds = targetRows(target);
    const QFont callout = macFont(CalloutPoints, QFont::Normal);
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const QString& line = shown[index];
        switch (kinds[index]) {
        case TargetRow::key: {
            const qsizetype separator = line.indexOf(KeySeparator);
            auto* row = new QWidget(lines);
            row->setAccessibleName(line);
            auto* pair = new QHBoxLayout(row);
            pair->setContentsMargins(0, 0, 0, 0);
            pair->setSpacing(KeyValueGap);
            QLabel* key = textLabel(line.left(separator), callout, row);
            key->setWordWrap(false);
            m_secondaryText.append(key);
            QLabel* value = textLabel(line.mid(separator + KeySeparator.size()), callout, row);
            value->setAlignment(Qt::AlignRight | Qt::AlignTop);
            makeSelectable(value);
            pair->addWidget(key, 0, Qt::AlignTop);
            pair->addWidget(value, 1, Qt::AlignTop);
            stack->addWidget(row);
            break;
        }
        case TargetRow::heading: {
            QLabel* heading = textLabel(line, macFont(HeadlinePoints, QFont::DemiBold), lines);
            makeSelectable(heading);
            stack->addWidget(heading);
            break;
        }
        case TargetRow::plain: {
            QLabel* plain = textLabel(line, callout, lines);
            makeSelectable(plain);
            m_secondaryText.append(plain);
            stack->addWidget(plain);
            stack->addWidget(new MacRowDivider(lines));
            break;
        }
        }
    }
    card->addWidget(lines);
    return card;
}

QWidget* MacConfirmationSheet::buildFooter()
{
    auto* footer = new MacPanelFooter(this);
    footer->contentLayout()->addStretch(1);
    m_safe = new MacButton(sanitizedDisplayText(m_sheet.cancel), MacSecondaryButtonStyle{.emphasized = true}, footer);
    m_safe->setObjectName(u"confirmation-safe"_s);
    m_confirm = new MacButton(sanitizedDisplayText(m_sheet.confirm),
                              MacSecondaryButtonStyle{.destructive = m_sheet.destructive}, footer);
    m_confirm->setObjectName(u"confirmation-commit"_s);
    for (MacButton* button : {m_safe, m_confirm}) {
        // A click focuses the button, so that the sheet focus follows the pointer too.
        button->setFocusPolicy(Qt::StrongFocus);
        footer->addWidget(button);
    }
    connect(m_safe, &MacButton::clicked, &m_panel, &MacPanelState::cancelSheet);
    const QUuid id = m_sheet.id;
    connect(m_confirm, &MacButton::clicked, this, [this, id] { m_panel.commit(id, m_clock.wallTime()); });
    return footer;
}

void MacConfirmationSheet::applyEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    const QColor secondary = m_environment.colour(MacPalette::inkSecondary);
    for (QLabel* label : std::as_const(m_secondaryText)) {
        QPalette shade = label->palette();
        shade.setColor(QPalette::WindowText, secondary);
        label->setPalette(shade);
    }
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, m_environment.colour(MacPalette::ink));
    ink.setColor(QPalette::Text, m_environment.colour(MacPalette::ink));
    m_details->setPalette(ink);
    resizeEvent(nullptr);
}

int MacConfirmationSheet::naturalHeight(int width) const
{
    const int details = m_details->hasHeightForWidth() ? m_details->heightForWidth(width)
                                                       : m_details->sizeHint().height();
    return TopPadding + details + m_footer->sizeHint().expandedTo(m_footer->minimumSize()).height();
}

QRectF MacConfirmationSheet::bodyRect() const
{
    return QRectF(0, TopPadding, width(), height() - TopPadding);
}

void MacConfirmationSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, m_shadow);
    const QPainterPath shape = sheetShape(bodyRect());
    double opacity = 1;
    if (const std::optional<double> glass = m_environment.glass.glassOpacity())
        opacity = 0.88 + 0.12 * std::clamp(*glass, 0.0, 1.0);
    painter.fillPath(shape, withOpacity(m_environment.colour(MacPalette::elevated), opacity));
    painter.setPen(QPen(m_environment.colour(MacPalette::separator), 1));
    painter.drawPath(sheetShape(bodyRect().adjusted(0.5, 0.5, -0.5, 0)));
}

void MacConfirmationSheet::resizeEvent(QResizeEvent*)
{
    // The shadow is cast upwards into the top padding; drawn once per size, not per paint.
    m_shadow = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.setDevicePixelRatio(devicePixelRatioF());
    m_shadow.fill(Qt::transparent);
    if (!size().isEmpty()) {
        QPainter painter(&m_shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        MacSoftBlur::drawShadow(painter, sheetShape(bodyRect()), QColor::fromRgbF(0, 0, 0, ShadowOpacity),
                                ShadowRadius / 2, QPointF(0, -ShadowLift));
    }
    placeFocusRings();
}

void MacConfirmationSheet::showEvent(QShowEvent*)
{
    // Once on screen, both focuses start on the safe choice.
    QTimer::singleShot(0, this, [this] { m_safe->setFocus(Qt::OtherFocusReason); });
}

bool MacConfirmationSheet::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // New details may need another height: whoever places the sheet asks naturalHeight() again.
    if (type == QEvent::LayoutRequest && watched == m_details)
        updateGeometry();
    if (type == QEvent::FocusIn && watched == m_safe)
        keyboardFocusMoved(MacPanelState::SheetFocus::safe);
    else if (type == QEvent::FocusIn && watched == m_confirm)
        keyboardFocusMoved(MacPanelState::SheetFocus::confirm);
    if (type == QEvent::FocusIn || type == QEvent::FocusOut || type == QEvent::Move || type == QEvent::Resize)
        placeFocusRings();
    return false;
}

void MacConfirmationSheet::focusButton(MacPanelState::SheetFocus focus)
{
    (focus == MacPanelState::SheetFocus::safe ? m_safe : m_confirm)->setFocus(Qt::TabFocusReason);
    placeFocusRings();
}

void MacConfirmationSheet::keyboardFocusMoved(MacPanelState::SheetFocus focus)
{
    if (focus != m_panel.sheetFocus())
        m_panel.toggleSheetFocus();
}

bool MacConfirmationSheet::showsFocusRing(MacPanelState::SheetFocus focus) const
{
    const MacButton* button = focus == MacPanelState::SheetFocus::safe ? m_safe : m_confirm;
    return m_panel.sheetFocus() == focus && button->hasFocus();
}

void MacConfirmationSheet::placeFocusRings()
{
    const auto place = [this](QWidget* ring, MacButton* button, MacPanelState::SheetFocus focus) {
        const int room = ControlPainting::FocusRingRoom;
        ring->setGeometry(button->geometry().adjusted(-room, -room, room, room));
        ring->setVisible(showsFocusRing(focus));
        ring->raise();
    };
    place(m_safeRing, m_safe, MacPanelState::SheetFocus::safe);
    place(m_confirmRing, m_confirm, MacPanelState::SheetFocus::confirm);
}

void MacConfirmationSheet::updateArmed()
{
    // A click is not accepted yet: the confirm button says so by fading.
    if (m_panel.confirmPointerArmed()) {
        m_confirm->setGraphicsEffect(nullptr);
        return;
    }
    auto* faded = new QGraphicsOpacityEffect(m_confirm);
    faded->setOpacity(UnarmedOpacity);
    m_confirm->setGraphicsEffect(faded);
}
