#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct HubState;
struct Line;
struct SessionCard;

// Who the line being spoken belongs to: nobody (the selected speaker is not speaking under a live
// lease), unknown (speaking, but not tied to exactly one thread), or a known agent and thread title,
// both cleaned and at most 256 characters.
struct SpeakingAttribution {
    enum class Form { none, unknown, known };

    Form form = Form::none;
    QString agent;
    QString title;

    static SpeakingAttribution none() { return {}; }
    static SpeakingAttribution unknown() { return {Form::unknown, {}, {}}; }
    static SpeakingAttribution known(QString agent, QString title)
    {
        return {Form::known, std::move(agent), std::move(title)};
    }

    bool operator==(const SpeakingAttribution&) const = default;
};

// `line` is the hub model's current speaking line; `unambiguous` is false when the model marked it
// ambiguous. Pure; never fails.
SpeakingAttribution speakingAttribution(const HubState& state, const std::optional<Line>& line,
                                        const QList<SessionCard>& sessions, const QDateTime& now,
                                        bool unambiguous);
