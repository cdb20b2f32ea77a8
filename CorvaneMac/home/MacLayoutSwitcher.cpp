/*
 * Builds a capsule-shaped track with one button per panel layout and reports presses through a
 * callback. A press leaves m_layout as it is; the highlight moves only when the owner calls
 * setLayout(), which leads to restyle(). Styles hold copies of the colour tokens, so restyle()
 * also runs when the environment changes, after m_tokens has been renewed.
 */
#include "home/MacLayoutSwitcher.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int Spacing = 2;
constexpr int Padding = 2;
constexpr qreal SymbolPoints = 10.5;
constexpr qreal SegmentWidth = 24;
constexpr qreal SegmentHeight = 22;
constexpr qreal TrackOpacity = 0.07;

// The returned function captures its arguments by value, so a button keeps its old look until it
// is given a new style. It ignores the button's state. At a scale of 1 a segment is at least 24 by
// 22 with a corner radius of 11.
MacButtonStyle segmentStyle(bool chosen, const MacGlassTokens& tokens)
{
    return [chosen, tokens](const MacButtonState&, const MacControlEnvironment& environment) {
        const qreal height = environment.scaled(SegmentHeight);
        return MacButtonFace{
            .font = environment.font(SymbolPoints, QFont::DemiBold),
            .label = QColor(chosen ? tokens.highlightInk : tokens.muted),
            .minimumWidth = environment.scaled(SegmentWidth),
            .minimumHeight = height,
            .cornerRadius = height / 2,
            .fill = chosen ? QColor(tokens.highlight) : QColor(Qt::transparent),
        };
    };
}

}  // namespace

MacLayoutSwitcher::MacLayoutSwitcher(MacPanelLayout layout, std::function<void(MacPanelLayout)> select,
                                     QWidget* parent)
    : QWidget(parent), m_layout(layout), m_select(std::move(select))
{
    registerAccessibleInterface<MacLayoutSwitcher, GroupAccessible>();
    setObjectName(u"layout-switcher"_s);
    setAccessibleName(localized("Layout", "MacPolish"));
    MacInteractiveRegions::setInteractive(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Padding, Padding, Padding, Padding);
    row->setSpacing(Spacing);
    // The buttons are stored in this order but looked up by enum value, so allPanelLayouts must
    // list the layouts in the order of their values, starting at 0.
    for (const MacPanelLayout each : allPanelLayouts) {
        auto* button = new MacButton(QString(), segmentStyle(false, m_tokens), this);
        button->setObjectName(u"layout-"_s + rawValue(each));
        button->setIcon(macSymbol(symbol(each)));
        button->setAccessibleName(displayName(each));
        button->setToolTip(displayName(each));
        connect(button, &QAbstractButton::clicked, this, [this, each] {
            // m_select is read at the press, so a callback set later through setSelect() also
            // serves these buttons.
            if (m_select)
                m_select(each);
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
    }
    MacEnvironment::observe(this, [this] {
        m_tokens = MacGlassTokens::resolve(this);
        restyle();
    });
}

QString MacLayoutSwitcher::symbol(MacPanelLayout layout)
{
    switch (layout) {
    case MacPanelLayout::portrait:
        return u"person.crop.circle"_s;
    case MacPanelLayout::textOnly:
        return u"text.alignleft"_s;
    case MacPanelLayout::pill:
        return u"capsule"_s;
    }
    return {};
}

void MacLayoutSwitcher::setLayout(MacPanelLayout layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    restyle();
}

MacButton* MacLayoutSwitcher::button(MacPanelLayout layout) const
{
    // value() gives null for an index out of range, whereas restyle() uses at() and relies on a
    // button for each layout.
    return m_buttons.value(qsizetype(layout));
}

void MacLayoutSwitcher::restyle()
{
    for (const MacPanelLayout each : allPanelLayouts) {
        MacButton* button = m_buttons.at(qsizetype(each));
        const bool chosen = each == m_layout;
        button->setButtonStyle(segmentStyle(chosen, m_tokens));
        button->setSelected(chosen);
    }
    // The track is painted by this widget with the same tokens, so restyling the buttons alone
    // would leave it in the old colours.
    update();
}

void MacLayoutSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    // Half the height as radius gives fully round ends. The buttons are child widgets and paint
    // over the track.
    const qreal radius = track.height() / 2;
    ControlPainting::fillRounded(painter, track, radius, withOpacity(QColor(m_tokens.ink), TrackOpacity));
    ControlPainting::strokeInside(painter, track, radius, withOpacity(QColor(m_tokens.hairlineInk), m_tokens.hairlineOpacity), 1);
}
