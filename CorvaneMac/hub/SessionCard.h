#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The hub's short description of one agent thread on one machine, as the lists show it.
// Display texts are cleaned while decoding; identifiers and routes are kept as sent.
struct SessionCard {
    QString origin;
    QString thread;
    QString label;
    std::optional<QString> name;
    std::optional<QString> agent;
    std::optional<QString> model;
    std::optional<QString> machine;
    std::optional<double> ago;  // seconds since the thread was last active
    std::optional<double> updatedAt;
    std::optional<QString> route;
    std::optional<bool> online;
    bool readable = true;
    std::optional<QString> status;
    std::optional<QString> last;
    bool archived = false;
    bool pinned = false;
    std::optional<QString> parent;

    static SessionCard decode(const QJsonValue& json);
    // The session list reply: {"sessions": [cards]}; one card that fails fails the list.
    static QList<SessionCard> decodeList(const QJsonValue& json);
    bool operator==(const SessionCard&) const = default;

    // origin, U+001F, thread.
    QString id() const;

    QString displayName() const;
    // Agent and machine joined with " · "; empty when neither is known.
    QString agentMachineCaption() const;
    // "Agent on Machine", or the one part known; none when neither is.
    std::optional<QString> agentOnMachineLabel() const;
    // Tells this card apart from look-alikes in `among` (other threads with the same display name
    // and the same agent and machine caption, ignoring case): the last 8 characters of its thread,
    // or origin "/" thread when a look-alike's thread ends the same way. None without look-alikes.
    std::optional<QString> disambiguatingSubtitle(const QList<SessionCard>& among) const;
    // "now", "5m", "3h" or "2d" since the thread was active; none without a usable `ago`.
    std::optional<QString> ageLabel() const;
};

size_t qHash(const SessionCard& card, size_t seed = 0);
