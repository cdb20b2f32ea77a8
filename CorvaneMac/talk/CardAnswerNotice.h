#pragma once

#include "hub/MacTalkResults.h"

#include <QString>

#include <optional>

// What the user is told of an answer to an agent's question that the hub did not confirm: that the
// card already showed it, that the question closed, or that its arrival is unknown. None for an
// answer the hub confirmed.
std::optional<QString> cardAnswerNotice(MacCardAnswerResult result);
