#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The remembered order of the speaker rows: a short list of at most three device ids shown while
// the list is folded, and every known id in display order. Rows keep the places the user has seen;
// the preferred ids (the selected speaker, this computer's own) are always on the short list when
// the hub knows them. A new order has both lists empty.
struct MacSpeakerOrder {
    static constexpr qsizetype ShortlistLength = 3;

    QStringList shortlist;
    QStringList all;

    bool operator==(const MacSpeakerOrder&) const = default;

    // `ids` are the hub's device ids in its order; `preferred` and `alsoPreferred` should be on the
    // short list (ignored when not among `ids`). With `reset`, or an empty short list, the order is
    // made afresh, preferred ids first.
    void update(const QStringList& ids, const std::optional<QString>& preferred,
                const std::optional<QString>& alsoPreferred, bool reset);
};
