#pragma once

#include "hub/Pairing.h"
#include "hub/SessionCard.h"

#include <QString>

#include <optional>

// Exactly what a Send of the voice draft would do: over which pairing, to which thread, with which
// words. The review hands it to the send, which refuses it once the current state would deliver
// anything else.
struct Delivery {
    Pairing pairing;
    SessionCard card;
    // The draft as published.
    QString text;
    // The hub's form of address for the recipient; only for an unedited draft whose suggestion
    // named exactly this one candidate.
    std::optional<QString> address;
    // "voice" for the unedited transcript, "text" once the user edited it.
    QString via;
    // The user must confirm the send first.
    bool needsConfirmation = false;

    // Texts, addresses and `via` count as equal when they are canonically equivalent (NFC forms
    // equal); pairing and card compare field by field.
    friend bool operator==(const Delivery& a, const Delivery& b);
};
