#pragma once

#include "hub/JsonReader.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// One page of a machine's thread history. Strict: one malformed row fails the page. Texts are
// kept as sent.
struct ThreadsPage {
    struct Row {
        enum class Phase { working, needs, finished, idle };

        QString thread;
        QString title;
        QString project;
        QString agent;
        QString model;
        double at = 0;
        Phase phase = Phase::idle;
        bool archived = false;
        bool settled = false;
        bool pinned = false;
        std::optional<QString> parent;
        std::optional<double> snoozedUntil;

        static Row decode(const QJsonValue& json);
    };

    QList<Row> threads;
    std::optional<QString> nextCursor;
    bool hasMore = false;
    QString origin;
    QString archived;  // the archive filter the page answers

    static ThreadsPage decode(const QJsonValue& json);
};

constexpr std::array<JsonName<ThreadsPage::Row::Phase>, 4> threadPhaseNames{{
    {ThreadsPage::Row::Phase::working, QLatin1StringView("working")},
    {ThreadsPage::Row::Phase::needs, QLatin1StringView("needs")},
    {ThreadsPage::Row::Phase::finished, QLatin1StringView("finished")},
    {ThreadsPage::Row::Phase::idle, QLatin1StringView("idle")},
}};
constexpr const auto& jsonNames(std::type_identity<ThreadsPage::Row::Phase>)
{
    return threadPhaseNames;
}
