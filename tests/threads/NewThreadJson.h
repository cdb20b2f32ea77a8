/*
 * Builds the JSON objects that stand in for the hub's answers to the new-thread form. Objects from
 * agent() are collected into the array that catalog() takes, while machine() and card() stand
 * alone. No state is shared, so a caller can change one reply without touching another.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// Hub replies of the new-thread form: machines, catalogs and thread cards.
namespace newthreadjson {

inline QJsonObject machine(const QString& origin, bool online = true, bool z5 = true, std::optional<bool> start = {})
{
    QJsonObject machine{{QStringLiteral("origin"), origin},
                        {QStringLiteral("name"), origin},
                        {QStringLiteral("online"), online},
                        {QStringLiteral("z5"), z5}};
    // An unset `start` leaves the key out, so absent, true and false stay three different replies.
    if (start)
        machine.insert(QStringLiteral("start"), *start);
    return machine;
}

// An agent with these model ids; those in `recent` are marked recent.
inline QJsonObject agent(const QString& instance, const QStringList& models, const QStringList& recent = {})
{
    // The list follows `models`: with models a, b and recent b, c it holds a (false) and b (true),
    // and c is dropped.
    QJsonArray list;
    for (const QString& id : models)
        list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("recent"), recent.contains(id)}});
    return QJsonObject{{QStringLiteral("runtime"), QStringLiteral("cli")},
                       {QStringLiteral("instance"), instance},
                       {QStringLiteral("models"), list}};
}

inline QJsonObject catalog(const QStringList& projects, const QJsonArray& agents)
{
    // Each project id doubles as its name. The revision is the same for every catalog, whatever
    // its content.
    QJsonArray projectList;
    for (const QString& id : projects)
        projectList.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), id}});
    return QJsonObject{{QStringLiteral("projects"), projectList},
                       {QStringLiteral("agents"), agents},
                       {QStringLiteral("rev"), QStringLiteral("r1")}};
}

inline QJsonObject card(const QString& origin, const QString& thread, const QString& label)
{
    return QJsonObject{
        {QStringLiteral("origin"), origin}, {QStringLiteral("thread"), thread}, {QStringLiteral("label"), label}};
}

}  // namespace newthreadjson
