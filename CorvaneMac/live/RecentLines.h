#pragma once

#include "hub/HubState.h"

#include <QList>
#include <QString>

// The rules of the recently spoken lines: newest first, one line per spoken item (its group, else
// its id) and at most Limit lines. Pure.
struct RecentLines {
    static constexpr qsizetype Limit = 21;

    // The spoken item a line belongs to.
    static QString key(const Line& line);
    // A line event: `line` goes first, replacing every line of its item.
    static QList<Line> withLine(QList<Line> recent, const Line& line);
    // A snapshot's list merged into `recent`: ordered by time, newest first, the first line of
    // every item kept. Times are compared as instants when both read as hub dates; a time that
    // does not read sorts after those that do, by its text. Lines of equal time keep the order of
    // `recent` followed by `snapshot` reversed, so `recent` wins a tie. A snapshot line the hub
    // sent without a time takes the time of its item's line in `recent`, so it keeps its place
    // instead of counting as new on every snapshot.
    static QList<Line> merged(const QList<Line>& recent, const QList<Line>& snapshot);
    // How long a line stays the speaking line: 3 s for up to 7 words, 25 s from 63 words on, one
    // second per 2.5 words in between. Words are separated by any white space or line break.
    static double holdSeconds(const QString& text);
};
