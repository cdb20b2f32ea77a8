/*
 * Loads the panel's flags and size from the defaults store once, then serves them from memory
 * while each setter writes through to the store. The saved place is handled apart: it has no
 * cached copy and no signal, and is read from the store at each call.
 */
#include "strip/MacFloatingPrefs.h"

#include "platform/RawValue.h"
#include "platform/UserDefaults.h"

namespace {

// These names are the stored values; renaming one makes a size saved under the old name load as
// compact.
constexpr std::array<RawCase<MacFloatingPrefs::Size>, 2> SizeNames{{
    {MacFloatingPrefs::Size::compact, u"compact"},
    {MacFloatingPrefs::Size::large, u"large"},
}};

}  // namespace

// A size name outside the table gives compact, just as an absent one does.
MacFloatingPrefs::MacFloatingPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_shown(defaults.boolValue(ShownKey).valueOr(false)),
      m_pinned(defaults.boolValue(PinnedKey).valueOr(false)),
      m_size(caseWithRawValue(SizeNames, defaults.stringValue(SizeKey).valueOr(QString())).value_or(Size::compact))
{
}

// Every assignment is written, also when the value is unchanged; only a change is announced.
void MacFloatingPrefs::setShown(bool shown)
{
    m_defaults.setBool(ShownKey, shown);
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

void MacFloatingPrefs::setPinned(bool pinned)
{
    m_defaults.setBool(PinnedKey, pinned);
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    Q_EMIT pinnedChanged(pinned);
}

void MacFloatingPrefs::setSize(Size size)
{
    m_defaults.setString(SizeKey, rawCaseOf(SizeNames, size).raw.toString());
    if (m_size == size)
        return;
    m_size = size;
    Q_EMIT sizeChanged(size);
}

std::optional<QPointF> MacFloatingPrefs::topLeft() const
{
    const StoredValue<QList<double>> stored = m_defaults.numberListValue(TopLeftKey);
    // A list of any other length, such as a single number, counts as no saved place.
    if (!stored.isValid() || stored.value().size() != 2)
        return std::nullopt;
    return QPointF(stored.value().at(0), stored.value().at(1));
}

void MacFloatingPrefs::saveTopLeft(QPointF topLeft)
{
    m_defaults.setNumberList(TopLeftKey, {topLeft.x(), topLeft.y()});
}
