#include "design/MacSegmented.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/detail/EqualRow.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal TrayPadding = 2;  // fixed, as are the spacing and both radii
constexpr qreal SegmentSpacing = 2;
constexpr qreal TrayRadius = 8;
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

MacSegmented::Look MacSegmented::standardLook()
{
    return {.segmentStyle = [](bool selected) -> MacButtonStyle { return MacSegmentStyle{selected}; },
            .trayRadius = TrayRadius,
            .equalWidths = true};
}

MacSegmented::MacSegmented(const QString& label, const QList<Option>& options, QWidget* parent)
    : MacSegmented(label, options, standardLook(), parent)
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
}

QSize MacSegmented::sizeHint() const
{
    const QSizeF row = m_look.equalWidths ? EqualRow::hint(m_segments, SegmentSpacing) : naturalRow();
    return {int(std::ceil(row.width() + 2 * TrayPadding)), int(std::ceil(row.height() + 2 * TrayPadding))};
}

QSizeF MacSegmented::naturalRow() const
{
    qreal width = 0;
    qreal height = 0;
    for (const MacButton* segment : m_segments) {
        width += segment->sizeHint().width();
        height = std::max<qreal>(height, segment->sizeHint().height());
    }
    return {width + SegmentSpacing * qreal(std::max<qsizetype>(m_segments.size() - 1, 0)), height};
}

void MacSegmented::resizeEvent(QResizeEvent*)
{
    const QRectF row = QRectF(rect()).adjusted(TrayPadding, TrayPadding, -TrayPadding, -TrayPadding);
    if (m_look.equalWidths) {
        EqualRow::place(m_segments, row, SegmentSpacing);
        return;
    }
    qreal left = row.left();
    for (MacButton* segment : std::as_const(m_segments)) {
        const int width = segment->sizeHint().width();
        segment->setGeometry(int(std::round(left)), int(std::round(row.top())), width, int(std::round(row.height())));
        left += width + SegmentSpacing;
    }
}

void MacSegmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), m_look.trayRadius, m_environment.ink(TrayOpacity));
}
