#include "design/MacSegmented.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/detail/EqualRow.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal TrayOpacity = 0.07;
constexpr qreal SegmentRadius = 6;
constexpr qreal SegmentMinimumHeight = 24;
constexpr qreal SegmentTitlePadding = 8;
constexpr qreal PressedOpacity = 0.14;
constexpr qreal HoverOpacity = 0.08;

}  // namespace

MacButtonFace MacSegmentStyle::operator()(const MacButtonState& state, const MacControlEnvironment& environment) const
{
    MacButtonFace face{
        .font = environment.controlFont(selected ? QFont::DemiBold : QFont::Normal),
        .horizontalPadding = environment.scaled(SegmentTitlePadding),
        .minimumHeight = environment.scaled(SegmentMinimumHeight),
        .cornerRadius = SegmentRadius,
    };
    const MacTheme& theme = environment.theme;
    if (selected && theme.accentColours) {
        face.fill = environment.colour(state.pressed ? theme.swatches.accentPressed : theme.swatches.accent);
        face.label = environment.colour(theme.swatches.onAccent);
    } else if (selected) {
        face.fill = environment.ink(1);
        face.label = environment.colour(MacPalette::surface);
    } else {
        face.fill = environment.ink(state.pressed ? PressedOpacity : state.hover ? HoverOpacity : 0);
        face.label = environment.colour(MacPalette::ink);
    }
    return face;
}

MacSegmented::Look MacSegmented::Look::standard()
{
    return {.segmentStyle = [](bool selected) -> MacButtonStyle { return MacSegmentStyle{selected}; }};
}

MacSegmented::MacSegmented(const QString& label, const QList<Option>& options, QWidget* parent)
    : MacSegmented(label, options, Look::standard(), parent)
{
}

MacSegmented::MacSegmented(const QString& label, const QList<Option>& options, Look look, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_options(options)
    , m_look(std::move(look))
{
    registerAccessibleInterface<MacSegmented, GroupAccessible>();
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (qsizetype index = 0; index < options.size(); ++index) {
        auto* segment = new MacButton(options[index].title, m_look.segmentStyle(false), this);
        const QVariant value = options[index].value;
        connect(segment, &QAbstractButton::clicked, this, [this, value] { Q_EMIT selectionRequested(value); });
        m_segments.append(segment);
    }
    showSelection();
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        updateGeometry();
        placeSegments();
    });
}

void MacSegmented::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    showSelection();
}

void MacSegmented::showSelection()
{
    for (qsizetype index = 0; index < m_segments.size(); ++index) {
        const bool selected = m_selection.isValid() && m_options[index].value == m_selection;
        m_segments[index]->setSelected(selected);
        m_segments[index]->setButtonStyle(m_look.segmentStyle(selected));
    }
    updateGeometry();
    placeSegments();  // a chosen title may be wider than before
}

QSize MacSegmented::sizeHint() const
{
    QSizeF row = EqualRow::hint(m_segments, m_look.spacing);
    if (!m_look.equalWidths) {
        row.setWidth(m_look.spacing * qreal(std::max<qsizetype>(m_segments.size() - 1, 0)));
        for (const MacButton* segment : m_segments)
            row.rwidth() += segment->sizeHint().width();
    }
    const qreal padding = 2 * m_look.trayPadding;
    return {int(std::ceil(row.width() + padding)), int(std::ceil(row.height() + padding))};
}

void MacSegmented::resizeEvent(QResizeEvent*)
{
    placeSegments();
}

bool MacSegmented::event(QEvent* event)
{
    // A segment's size changed (its scale or font): the row needs another size and placing.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeSegments();
    }
    return QWidget::event(event);
}

void MacSegmented::placeSegments()
{
    const qreal padding = m_look.trayPadding;
    const QRectF row = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    if (m_look.equalWidths) {
        EqualRow::place(m_segments, row, m_look.spacing);
        return;
    }
    qreal left = row.left();
    for (MacButton* segment : m_segments) {
        const int x = int(std::round(left));
        const int width = segment->sizeHint().width();
        segment->setGeometry(x, int(std::round(row.top())), width, int(std::round(row.height())));
        left = x + width + m_look.spacing;
    }
}

void MacSegmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), m_look.trayRadius, m_environment.ink(TrayOpacity));
}
