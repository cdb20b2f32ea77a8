#pragma once

#include "hub/SessionCard.h"

#include <QList>
#include <QString>

#include <optional>

// Texts that tell one thread's card apart from the others shown with it. Pure.

// For a card that has look-alikes in `among` (another thread with the same display name and the
// same agent and machine caption, ignoring case): the last 8 characters of its thread id, or its
// origin and full thread id when a look-alike's id ends the same way. None without look-alikes.
std::optional<QString> disambiguatingSubtitle(const SessionCard& card, const QList<SessionCard>& among);

// The card as a confirmation shows it: machine, thread, display name and caption, one a line.
QString confirmationTarget(const SessionCard& card);
