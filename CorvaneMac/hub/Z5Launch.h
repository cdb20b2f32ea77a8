#pragma once

#include "hub/Z5Remote.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// What the user chose for a Z5 start.
struct Z5StartSelection {
    QString runtimeMode;  // empty: none chosen
    QMap<QString, Z5Value> options;
    bool worktree = false;
    QString baseRef;
    QString branch;

    bool operator==(const Z5StartSelection&) const = default;
};

// A Z5 thread start, built by the threads model; its request body joins the start-a-thread request.
struct Z5Launch {
    QUuid id;
    QString origin;
    QString project;
    QString instance;
    QString model;
    QString message;
    std::optional<QString> rev;  // the catalog revision the choices came from
    Z5StartSelection selection;
    bool cli = false;
    bool legacy = false;
    bool challenged = false;  // never sent

    QJsonObject requestBody(bool confirmed) const;
};

// A Z5 thread.
struct Z5Target {
    QString origin;
    QString thread;

    bool operator==(const Z5Target&) const = default;
};

size_t qHash(const Z5Target& target, size_t seed = 0);

// An action on a running Z5 thread: "interrupt", "steer", "restart", "archive", "unarchive",
// "rename" or "answer".
struct Z5Action {
    QUuid id;
    Z5Target target;
    QString action;
    std::optional<QString> text;
    std::optional<QString> requestId;
    std::optional<QMap<QString, QStringList>> answers;  // question id to the chosen labels
    std::optional<QString> revision;
    std::optional<QString> attempt;

    QJsonObject requestBody(bool confirmed) const;
};
