#include "live/RecentLines.h"

#include "hub/HubDeadline.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace {

constexpr double shortestHold = 3;
constexpr double longestHold = 25;
constexpr double wordsPerSecond = 2.5;

// A line's place in time; lines whose time does not read go after all that do.
struct LineTime {
    std::optional<qint64> instant;  // ms since 1970
    QString text;

    explicit LineTime(const QString& at) : text(at)
    {
        if (const std::optional<QDateTime> date = parseHubDate(at))
            instant = date->toMSecsSinceEpoch();
    }

    bool isNewerThan(const LineTime& other) const
    {
        if (instant && other.instant)
            return *instant > *other.instant;
        if (instant != std::nullopt || other.instant != std::nullopt)
            return instant.has_value();
        return text > other.text;
    }
};

QList<Line> firstOfEachKey(const QList<Line>& lines)
{
    QList<Line> kept;
    QSet<QString> seen;
    for (const Line& line : lines) {
        if (kept.size() == RecentLines::Limit)
            break;
        const QString key = RecentLines::key(line);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(line);
    }
    return kept;
}

// The snapshot with each line that came without a time dated as its item's line in `recent`.
QList<Line> withEarlierTimes(QList<Line> snapshot, const QList<Line>& recent)
{
    for (Line& line : snapshot) {
        if (!line.atAssumed.assumed)
            continue;
        const QString itemKey = RecentLines::key(line);
        const auto earlier = std::find_if(recent.cbegin(), recent.cend(),
                                          [&itemKey](const Line& old) { return RecentLines::key(old) == itemKey; });
        if (earlier != recent.cend())
            line.at = earlier->at;
    }
    return snapshot;
}

}  // namespace

QString RecentLines::key(const Line& line)
{
    return line.group.value_or(line.id);
}

QList<Line> RecentLines::withLine(QList<Line> recent, const Line& line)
{
    const QString itemKey = key(line);
    recent.removeIf([&itemKey](const Line& old) { return key(old) == itemKey; });
    recent.prepend(line);
    if (recent.size() > Limit)
        recent.resize(Limit);
    return recent;
}

QList<Line> RecentLines::merged(const QList<Line>& recent, const QList<Line>& received)
{
    const QList<Line> snapshot = withEarlierTimes(received, recent);
    struct Entry {
        LineTime time;
        const Line* line;
    };
    std::vector<Entry> combined;
    combined.reserve(static_cast<size_t>(recent.size() + snapshot.size()));
    for (const Line& line : recent)
        combined.push_back({LineTime(line.at), &line});
    for (auto line = snapshot.crbegin(); line != snapshot.crend(); ++line)
        combined.push_back({LineTime(line->at), &*line});
    std::stable_sort(combined.begin(), combined.end(),
                     [](const Entry& a, const Entry& b) { return a.time.isNewerThan(b.time); });
    QList<Line> sorted;
    sorted.reserve(static_cast<qsizetype>(combined.size()));
    for (const Entry& entry : combined)
        sorted.append(*entry.line);
    return firstOfEachKey(sorted);
}

double RecentLines::holdSeconds(const QString& text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool blank = c.isSpace();
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return std::min(std::max(static_cast<double>(words) / wordsPerSecond, shortestHold), longestHold);
}
