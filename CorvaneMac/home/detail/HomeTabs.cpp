/*
 * Turns a constant table of tabs into a row of icon buttons and keeps two of them up to date. The
 * attention button takes its symbol, colour and name from the count, while the settings button
 * carries a dot placed by hand over its symbol. A click goes out through the panel state found in
 * the environment, so the row itself holds no page. The dot has no layout, so it is placed again
 * whenever it is made or its button is resized.
 */
#include "home/detail/HomeTabs.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "home/MacUpdateDot.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QEvent>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal Spacing = 4;
constexpr qreal FaceWidth = 30;
constexpr qreal FaceHeight = 28;
constexpr int DotShift = 2;
// Both indices are used on m_tabs, and AttentionTab on AllTabs too; reordering the table means
// changing them as well.
constexpr int AttentionTab = 1;
constexpr int SettingsTab = 3;

constexpr HomeTabs::Tab AllTabs[] = {
    {"bubble.left.and.bubble.right", 14, "Threads", MacPanelPage::threads, "home-threads"},
    {"bell", 13.5, "Needs attention", MacPanelPage::needs, "home-attention"},
    {"waveform.path.ecg", 14, "Health", MacPanelPage::health, "home-health"},
    {"gearshape", 14, "Settings", MacPanelPage::settings, "home-settings"},
};

// The icon face of the secondary style at `points`·s in a frame of 30·s by 28·s, its symbol in
// the caution colour when `caution` is set.
MacButtonStyle tabStyle(qreal points, bool caution)
{
    const MacButtonStyle secondary = MacSecondaryButtonStyle{.icon = true};
    return [secondary, points, caution](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = secondary(state, environment);
        face.font = environment.font(points, QFont::Medium);
        face.minimumWidth = environment.scaled(FaceWidth);
        face.minimumHeight = environment.scaled(FaceHeight);
        // A disabled button keeps the label colour the secondary style gave it; only an enabled
        // one is overridden here.
        if (state.enabled)
            face.label = environment.colour(caution ? MacPalette::warning : MacPalette::ink);
        return face;
    };
}

}  // namespace

HomeTabs::HomeTabs(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"home-tabs"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (const Tab& each : AllTabs) {
        auto* button = new MacButton(QString(), tabStyle(each.points, false), this);
        const QString label = localized(each.label);
        button->setObjectName(QString::fromLatin1(each.identifier));
        button->setIcon(macSymbol(QString::fromLatin1(each.symbol)));
        button->setAccessibleName(label);
        button->setToolTip(label);
        button->setFocusPolicy(Qt::StrongFocus);
        const MacPanelPage page = each.page;
        const QString identifier = button->objectName();
        connect(button, &QAbstractButton::clicked, this, [this, page, identifier] {
            // The panel is looked up at each click rather than at construction; where the
            // environment has none, the click does nothing.
            if (MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this))
                panel->open(page, identifier);
        });
        row->addWidget(button);
        m_tabs.append(button);
    }
    // The layout sizes the button only after this constructor, and the dot's place depends on that
    // size, so its resizes are watched.
    m_tabs.at(SettingsTab)->installEventFilter(this);
    MacEnvironment::observe(this, [this, row] {
        row->setSpacing(qRound(MacControlEnvironment::of(this).scaled(Spacing)));
    });
    // Must follow the loop, since it takes the attention button from m_tabs.
    restyleAttention();
}

QString HomeTabs::attentionLabel(int count)
{
    // The count shows only above zero: 3 gives "Needs attention (3)", 0 the plain words.
    return count > 0 ? localized("Needs attention (%1)").arg(count) : localized("Needs attention");
}

QString HomeTabs::attentionSymbol(int count)
{
    return count > 0 ? u"bell.badge.fill"_s : u"bell"_s;
}

void HomeTabs::setAttentionCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    restyleAttention();
}

void HomeTabs::restyleAttention()
{
    MacButton* attention = m_tabs.at(AttentionTab);
    attention->setButtonStyle(tabStyle(AllTabs[AttentionTab].points, m_count > 0));
    attention->setIcon(macSymbol(attentionSymbol(m_count)));
    attention->setAccessibleName(attentionLabel(m_count));
    attention->setToolTip(attentionLabel(m_count));
}

void HomeTabs::setUpdates(UpdateAvailability* updates)
{
    delete m_dot;
    // The dot is a child of the settings button, so it moves with it and is placed in its
    // coordinates. Null updates leave no dot.
    m_dot = updates ? new MacUpdateDot(updates, m_tabs.at(SettingsTab)) : nullptr;
    placeDot();
}

MacButton* HomeTabs::tab(const QString& identifier) const
{
    for (MacButton* each : m_tabs) {
        if (each->objectName() == identifier)
            return each;
    }
    return nullptr;
}

bool HomeTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        placeDot();
    return QWidget::eventFilter(watched, event);
}

// The dot sits on the symbol's top-trailing corner, moved 2 points right and down.
void HomeTabs::placeDot()
{
    if (!m_dot)
        return;
    MacButton* settings = m_tabs.at(SettingsTab);
    // The font's ascent stands for the symbol's side. In a 30 by 28 button with an ascent of 14,
    // the centre is (15, 14) and the corner (22, 7), which puts the dot's centre near (24, 9)
    // after the shift.
    const qreal side = QFontMetricsF(settings->face().font).ascent();
    const QPointF corner = QRectF(settings->rect()).center() + QPointF(side / 2, -side / 2);
    m_dot->move(qRound(corner.x() - MacUpdateDot::Side / 2.0) + DotShift, qRound(corner.y() - MacUpdateDot::Side / 2.0) + DotShift);
    m_dot->raise();
}
