/*
 * Builds both strings from the three numbers; 12, 3 and 0 give the id "12-3-0".
 */
#include "speaker/MacCaption.h"

using namespace Qt::StringLiterals;

QString MacCaption::id() const
{
    return u"%1-%2-%3"_s.arg(pid).arg(utterance).arg(piece);
}

QString MacCaption::description() const
{
    return u"MacCaption(pid: %1, utterance: %2, piece: %3)"_s.arg(pid).arg(utterance).arg(piece);
}
