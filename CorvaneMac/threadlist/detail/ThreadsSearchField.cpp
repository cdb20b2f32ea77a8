/*
 * Lays out a magnifier, a line edit and a Clear button in a row and paints the rounded fill and
 * border behind them. What the user types or clears goes out as textEdited, while text set by the
 * owner changes the field and the Clear button without a report. The environment observer sets the
 * fonts, colours and scaled sizes again, and an event filter on the field repaints the border when
 * the focus moves.
 */
#include "threadlist/detail/ThreadsSearchField.h"

#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacSurfaceFill.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threadlist/detail/SymbolGlyph.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// The height, padding and spacing go through the environment's scaling where they are used; the
// corner radius is used as it stands.
constexpr qreal Height = 30;
constexpr qreal Padding = 9;
constexpr qreal Spacing = 6;
constexpr qreal CornerRadius = 8;
constexpr qreal FieldPoints = 12.5;
constexpr qreal ClearPoints = 12;

// Leaves the button state aside, so the font and label colour are the same in every state.
MacButtonFace clearFace(const MacButtonState&, const MacControlEnvironment& environment)
{
    return {.font = environment.font(ClearPoints, QFont::Normal), .label = environment.colour(MacThreadPalette::tertiaryInk)};
}

}  // namespace

ThreadsSearchField::ThreadsSearchField(QWidget* parent)
    : QWidget(parent)
    , m_magnifier(new SymbolGlyph(u"magnifyingglass"_s, 11.5, MacThreadPalette::secondaryInk, true))
    , m_field(new QLineEdit)
    , m_clear(new MacButton(QString(), clearFace))
{
    setObjectName(u"threads-search-field"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field->setObjectName(u"threads-search"_s);
    m_field->setPlaceholderText(localized("Search threads"));
    m_field->setAccessibleName(localized("Search threads"));
    m_field->setFrame(false);
    // paintEvent shows the focus on the border around the whole row, so the system's ring about
    // the inner field is turned off.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->installEventFilter(this);
    m_clear->setObjectName(u"threads-search-clear"_s);
    m_clear->setIcon(macSymbol(u"xmark.circle.fill"_s));
    m_clear->setAccessibleName(localized("Clear search"));
    m_clear->setToolTip(localized("Clear search"));
    m_clear->hide();

    auto* row = new QHBoxLayout(this);
    // The three children are made without a parent; adding them to this widget's layout makes the
    // widget their parent and owner.
    row->addWidget(m_magnifier);
    row->addWidget(m_field, 1);
    row->addWidget(m_clear);
    MacInteractiveRegions::setInteractive(this);

    // QLineEdit sends textEdited only for the user's own edits but textChanged for setText as
    // well. So the owner's text still shows or hides the Clear button and is not reported back.
    connect(m_field, &QLineEdit::textEdited, this, &ThreadsSearchField::textEdited);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // The focus stays where it is.
        m_field->clear();
        // QLineEdit::clear() does not send textEdited, so the empty text is reported by hand.
        Q_EMIT textEdited(QString());
    });
    // Comes last because refreshEnvironment uses the layout and the field made above.
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

void ThreadsSearchField::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    const MacControlEnvironment& e = m_environment;
    layout()->setContentsMargins(int(e.scaled(Padding)), 0, int(e.scaled(Padding)), 0);
    layout()->setSpacing(int(e.scaled(Spacing)));
    m_field->setFont(e.font(FieldPoints, QFont::Normal));
    // Starts from the field's own palette so that the other roles stay as they are. The
    // transparent base lets the fill painted behind the field show through.
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, e.colour(MacThreadPalette::ink));
    colours.setColor(QPalette::PlaceholderText, e.colour(MacThreadPalette::tertiaryInk));
    m_field->setPalette(colours);
    setFixedHeight(int(e.scaled(Height)));
}

void ThreadsSearchField::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end even for equal text, which would disturb
    // typing in the middle when an owner hands an edit back.
    if (m_field->text() != text)
        m_field->setText(text);
}

// The width of 200 is only a preference, as the field expands with its row; the height is the one
// refreshEnvironment fixes.
QSize ThreadsSearchField::sizeHint() const
{
    return {200, int(m_environment.scaled(Height))};
}

// The border belongs to this widget, but the focus events go to the inner field. The filter only
// asks for a repaint and lets the event go on to the field.
bool ThreadsSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void ThreadsSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MacControlEnvironment& e = m_environment;
    const QRectF shape = rect();
    QPainterPath path;
    path.addRoundedRect(shape, CornerRadius, CornerRadius);
    MacSurfaceFill{e.glass, MacSurfaceRole::control, e.colour(MacThreadPalette::surface)}.paint(painter, path, e.appearance);
    if (m_field->hasFocus())
        ControlPainting::strokeInside(painter, shape, CornerRadius, e.colour(e.theme.swatches.focus), 1.5);
    else
        ControlPainting::strokeInside(painter, shape, CornerRadius, e.colour(MacThreadPalette::separator),
                                      e.glass.isGlass() ? 0.5 : 1.0);
}
