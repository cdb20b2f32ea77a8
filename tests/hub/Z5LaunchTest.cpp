#include "hub/Z5Launch.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Z5Launch launch()
{
    Z5Launch l;
    l.id = QUuid::createUuid();
    l.origin = u"m"_s;
    l.project = u"p"_s;
    l.instance = u"z"_s;
    l.model = u"gpt"_s;
    l.message = u"line one\nline\ttwo\u200B"_s;
    return l;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(Z5Launch, cliAndLegacyStartsSendOnlyTheBasics)
{
    Z5Launch cli = launch();
    cli.cli = true;
    cli.rev = u"r"_s;
    EXPECT_EQ(compact(cli.requestBody(false)),
              uR"({"instance":"z","message":"line one line two","model":"gpt","origin":"m","project":"p"})"_s);
    Z5Launch legacy = launch();
    legacy.legacy = true;
    EXPECT_EQ(legacy.requestBody(true).value("message"_L1).toString(), u"line one\nline two"_s);
    EXPECT_EQ(legacy.requestBody(true).value("confirmed"_L1), QJsonValue(true));
    EXPECT_FALSE(legacy.requestBody(true).contains("workspace"_L1));
}

TEST(Z5Launch, ordinaryStartSendsWorkspaceAndSortedOptions)
{
    Z5Launch l = launch();
    l.rev = QString();
    l.selection.baseRef = u"main"_s;
    l.selection.branch = u"feature"_s;
    QJsonObject body = l.requestBody(false);
    EXPECT_EQ(body.value("catalogRev"_L1), QJsonValue(u""_s));
    EXPECT_EQ(body.value("workspace"_L1).toObject(), (QJsonObject{{"type"_L1, u"root"_s}}));
    EXPECT_EQ(body.value("options"_L1).toArray(), QJsonArray());
    EXPECT_FALSE(body.contains("runtimeMode"_L1));
    EXPECT_FALSE(body.contains("confirmed"_L1));

    l.selection.worktree = true;
    l.selection.runtimeMode = u"full-access"_s;
    l.selection.options.insert(u"b"_s, Z5Value{true});
    l.selection.options.insert(u"a"_s, Z5Value{u"high"_s});
    body = l.requestBody(false);
    EXPECT_EQ(compact(body.value("workspace"_L1).toObject()), uR"({"baseRef":"main","branch":"feature","type":"worktree"})"_s);
    EXPECT_EQ(body.value("runtimeMode"_L1), QJsonValue(u"full-access"_s));
    EXPECT_EQ(QJsonDocument(body.value("options"_L1).toArray()).toJson(QJsonDocument::Compact),
              R"([{"id":"a","value":"high"},{"id":"b","value":true}])");

    l.selection.branch.clear();
    l.selection.baseRef.clear();
    EXPECT_EQ(compact(l.requestBody(false).value("workspace"_L1).toObject()), uR"({"baseRef":"","type":"worktree"})"_s);
}

TEST(Z5Action, bodyLeavesOutEmptyRevisionAndAttempt)
{
    Z5Action action;
    action.target = {u"m"_s, u"t"_s};
    action.action = u"steer"_s;
    action.text = QString();
    action.revision = QString();
    action.attempt = u""_s;
    EXPECT_EQ(compact(action.requestBody(false)), uR"({"action":"steer","origin":"m","text":"","thread":"t"})"_s);

    action.text = u"go\non\u0007"_s;
    action.requestId = u"q1"_s;
    action.answers = QMap<QString, QStringList>{{u"q"_s, {u"A"_s, u"B"_s}}};
    action.revision = u"r2"_s;
    action.attempt = u"1"_s;
    EXPECT_EQ(compact(action.requestBody(true)),
              uR"({"action":"steer","answers":{"q":["A","B"]},"attempt":"1","confirmed":true,"origin":"m","requestId":"q1","revision":"r2","text":"go on","thread":"t"})"_s);
}

TEST(Z5Target, equalityAndHashCoverBothFields)
{
    const Z5Target a{u"m"_s, u"t"_s};
    EXPECT_EQ(a, (Z5Target{u"m"_s, u"t"_s}));
    EXPECT_NE(a, (Z5Target{u"m"_s, u"u"_s}));
    EXPECT_EQ(qHash(a), qHash(Z5Target{u"m"_s, u"t"_s}));
    EXPECT_NE(qHash(a), qHash(Z5Target{u"t"_s, u"m"_s}));
}
