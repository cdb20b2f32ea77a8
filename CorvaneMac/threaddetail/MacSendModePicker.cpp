/*
 * Offers a choice of send mode and explains the one shown as chosen. The owner passes in the
 * offered modes and the selection; the segments are rebuilt only when the offer changes, while
 * selection and help text are set on each call. A press goes out as a request, and the help text
 * here changes only when the owner passes the new selection back in. Titles and help come from one
 * table, which is also open to callers through the static functions.
 */
#include "threaddetail/MacSendModePicker.h"

#include "design/MacPaletteAliases.h"
#include "design/MacSegmented.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "threaddetail/detail/ComposerStyles.h"

#include <QHBoxLayout>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

constexpr int Spacing = 6;
constexpr int HorizontalPadding = 2;
constexpr qreal HelpPoints = 10.5;

struct ModeTexts {
    MacThreadModel::SendMode mode;
    const char* title;
    const char* help;
};

// The table holds string table keys; they are looked up when a text is asked for.
constexpr ModeTexts Texts[] = {
    {MacThreadModel::SendMode::queue, "Queue", "Queues for next turn"},
    {MacThreadModel::SendMode::steer, "Steer", "Sends mid-turn update immediately"},
    {MacThreadModel::SendMode::restart, "Restart", "Interrupts and restarts with this message"},
};

const ModeTexts& textsOf(MacThreadModel::SendMode mode)
{
    // The search result is used without an end check, so a mode passed in must have a row in the
    // table. A new send mode needs its row before it is offered.
    return *std::find_if(std::begin(Texts), std::end(Texts),
                         [mode](const ModeTexts& texts) { return texts.mode == mode; });
}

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
    , m_help(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacThreadPalette::tertiaryInk))
{
    // The help text is set to a fixed point size and taken out of scaling.
    m_help->sized(HelpPoints, QFont::Normal).unscaled();
    m_row->setContentsMargins(HorizontalPadding, 0, HorizontalPadding, 0);
    m_row->setSpacing(Spacing);
    m_help->setObjectName(u"composer-mode-help"_s);
    // The help label comes first for now; the segments are later inserted at index 0, in front of
    // it. The stretch keeps both at the leading edge.
    m_row->addWidget(m_help, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
}

QString MacSendModePicker::title(SendMode mode)
{
    return localized(textsOf(mode).title);
}

QString MacSendModePicker::help(SendMode mode)
{
    return localized(textsOf(mode).help);
}

QString MacSendModePicker::helpText() const
{
    return m_help->text();
}

void MacSendModePicker::showModes(const QList<SendMode>& modes, SendMode selected)
{
    // A change of selection alone keeps the existing segments.
    if (modes != m_modes) {
        m_modes = modes;
        rebuildSegments();
    }
    // Set after a possible rebuild, because a new group has not been told the selection yet.
    m_segments->setSelection(QVariant::fromValue(int(selected)));
    m_help->setText(help(selected));
}

void MacSendModePicker::rebuildSegments()
{
    // The offered modes change only with the running turn's actions: the group is made anew then.
    delete m_segments;
    QList<MacSegmented::Option> options;
    // The mode travels as an int inside the variant. Selection and the request handler use the
    // same form, so the three places must change together.
    for (const SendMode mode : m_modes)
        options.append({QVariant::fromValue(int(mode)), title(mode)});
    m_segments = new MacSegmented(localized("Send mode"), options, compactLook(), this);
    // Segments are named by position, which relies on options having been added in the order of
    // the modes.
    for (qsizetype index = 0; index < m_modes.size(); ++index)
        m_segments->segment(index)->setObjectName(u"composer-mode-"_s + MacThreadModel::rawValue(m_modes[index]));
    connect(m_segments, &MacSegmented::selectionRequested, this,
            [this](const QVariant& value) { Q_EMIT modeRequested(SendMode(value.toInt())); });
    m_row->insertWidget(0, m_segments, 0, Qt::AlignVCenter);
}
