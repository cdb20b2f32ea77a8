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

MacSegmented::MacSegmented(const QString& label, const QList<Option>& options, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_options(options)
{
    registerAccessibleInterface<MacSegmented, GroupAccessible>();
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (qsizetype index = 0; index < options.size(); ++index) {
        auto* segment = new MacButton(options[index].title, MacSegmentStyle{}, this);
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
        m_segments[index]->setButtonStyle(MacSegmentStyle{selected});
    }
    updateGeometry();
}

QSize MacSegmented::sizeHint() const
{
    const QSizeF row = EqualRow::hint(m_segments, SegmentSpacing);
    return {int(std::ceil(row.width() + 2 * TrayPadding)), int(std::ceil(row.height() + 2 * TrayPadding))};
}

void MacSegmented::resizeEvent(QResizeEvent*)
{
    EqualRow::place(m_segments, QRectF(rect()).adjusted(TrayPadding, TrayPadding, -TrayPadding, -TrayPadding),
                    SegmentSpacing);
}

void MacSegmented::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), TrayRadius, m_environment.ink(TrayOpacity));
}
