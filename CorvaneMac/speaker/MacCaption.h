#pragma once

#include <QString>
#include <QtGlobal>

// One caption piece as the local speaker agent sends it: the process that speaks, the utterance,
// the piece within it and the words as spoken. A pid or utterance of 0 never makes a caption.
struct MacCaption {
    quint32 pid = 0;
    quint64 utterance = 0;
    quint32 piece = 0;
    QString text;

    friend bool operator==(const MacCaption&, const MacCaption&) = default;

    // "pid-utterance-piece" in decimal: one display line per id.
    QString id() const;
    // For logs and test output; the words never appear in it.
    QString description() const;
};
