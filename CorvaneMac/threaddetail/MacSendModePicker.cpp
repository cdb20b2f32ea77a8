#include "threaddetail/MacSendModePicker.h"

#include "design/MacSegmented.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "threaddetail/detail/ComposerStyles.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int Spacing = 6;
constexpr int HorizontalPadding = 2;
constexpr qreal HelpPoints = 10.5;

MacSegmented::Look compactLook()
{
    return {.trayPadding = 2,
            .spacing = 2,
            .trayRadius = 7,
            .equalWidths = false,
            .segmentStyle = &ComposerStyles::modeSegment};
}

}  // namespace

MacSendModePicker::MacSendModePicker(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_help(new MacTextLabel(QString(), HelpPoints, QFont::Normal, MacPalette::inkTertiary))
{
    m_row->setContentsMargins(HorizontalPadding, 0, HorizontalPadding, 0);
    m_row->setSpacing(Spacing);
    m_help->setObjectName(u"composer-mode-help"_s);
    m_row->addWidget(m_help, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
}

QString MacSendModePicker::title(SendMode mode)
{
    switch (mode) {
    case SendMode::queue:
        return localized("Queue");
    case SendMode::steer:
        return localized("Steer");
    case SendMode::restart:
        return localized("Restart");
    }
    return {};
}

QString MacSendModePicker::help(SendMode mode)
{
    switch (mode) {
    case SendMode::queue:
        return localized("Queues for next turn");
    case SendMode::steer:
        return localized("Sends mid-turn update immediately");
    case SendMode::restart:
        return localized("Interrupts and restarts with this message");
    }
    return {};
}

QString MacSendModePicker::helpText() const
{
    return m_help->text();
}

void MacSendModePicker::showModes(const QList<SendMode>& modes, SendMode selected)
{
    if (modes != m_modes) {
        m_modes = modes;
        rebuildSegments();
    }
    m_segments->setSelection(QVariant::fromValue(int(selected)));
    m_help->setText(help(selected));
}

void MacSendModePicker::rebuildSegments()
{
    // The offered modes change only with the running turn's actions: the group is made anew then.
    delete m_segments;
    QList<MacSegmented::Option> options;
    for (const SendMode mode : m_modes)
        options.append({QVariant::fromValue(int(mode)), title(mode)});
    m_segments = new MacSegmented(localized("Send mode"), options, compactLook(), this);
    for (qsizetype index = 0; index < m_modes.size(); ++index)
        m_segments->segment(index)->setObjectName(u"composer-mode-"_s + MacThreadModel::rawValue(m_modes[index]));
    connect(m_segments, &MacSegmented::selectionRequested, this,
            [this](const QVariant& value) { Q_EMIT modeRequested(SendMode(value.toInt())); });
    m_row->insertWidget(0, m_segments, 0, Qt::AlignVCenter);
}
