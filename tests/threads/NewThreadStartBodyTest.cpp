/*
 * Checks the JSON body that starts a new thread, compared as compact text so that an extra or
 * missing key shows up. The table varies the agent's runtime and instance, the catalog's remote
 * and revision, and the confirmation, while bodyText() holds the other inputs fixed. The launch
 * keys, `options` and `workspace`, are expected only for some of these combinations.
 */
#include "threads/NewThreadStartBody.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The nested optional tells three catalogs apart: outer unset means no remote, outer set with an
// empty inner means a remote without `startVia`, and both set gives a remote with that value.
Catalog catalogWith(std::optional<QString> rev, std::optional<std::optional<QString>> remoteStartVia)
{
    Catalog catalog;
    catalog.rev = std::move(rev);
    if (remoteStartVia) {
        catalog.z5Remote = Z5Remote();
        catalog.z5Remote->startVia = *remoteStartVia;
    }
    return catalog;
}

CatalogAgent agent(std::optional<QString> runtime, const QString& instance)
{
    CatalogAgent made;
    made.runtime = std::move(runtime);
    made.instance = instance;
    return made;
}

QByteArray bodyText(const CatalogAgent& chosen, const Catalog& catalog, bool confirmed)
{
    // The message carries a control character, a line break and trailing spaces. The expected
    // bodies lose only the control character.
    return QJsonDocument(newThreadStartBody(u"m1"_s, u"p1"_s, chosen, u"opus"_s, u"fix\u0007 it\n  now "_s, catalog,
                                            confirmed))
        .toJson(QJsonDocument::Compact);
}

}  // namespace

TEST(NewThreadStartBody, addsTheZ5LaunchOnlyWhereItApplies)
{
    // The inner optional is spelled out because a bare std::nullopt would empty the outer one and
    // leave the catalog without a remote.
    const Catalog z5Remote = catalogWith(u"r7"_s, std::optional<QString>());
    const Catalog cliRemote = catalogWith(std::nullopt, u"cli"_s);
    const Catalog noRemote = catalogWith(u"r7"_s, std::nullopt);
    // QJsonObject writes its keys in sorted order, so these fragments must be alphabetical too.
    // `catalogRev` and `confirmed` sort before `instance` and can be put in front.
    const QByteArray plain = R"("instance":"claude","message":"fix it\n  now ","model":"opus","origin":"m1","project":"p1")";
    const QByteArray launched = R"("instance":"claude","message":"fix it\n  now ","model":"opus","options":[],)"
                                R"("origin":"m1","project":"p1","workspace":{"type":"root"})";
    // Without a runtime the instance decides: claude gets the launch keys, ollama does not. An
    // unset revision or a false confirmation leaves its key out.
    const struct {
        const char* name;
        CatalogAgent agent;
        Catalog catalog;
        bool confirmed;
        QByteArray body;
    } cases[] = {
        {"z5Agent", agent(u"z5"_s, u"claude"_s), z5Remote, false,
         R"({"catalogRev":"r7",)" + launched + "}"},
        {"agentWithoutRuntime", agent(std::nullopt, u"claude"_s), z5Remote, true,
         R"({"catalogRev":"r7","confirmed":true,)" + launched + "}"},
        {"localAgent", agent(std::nullopt, u"ollama"_s), z5Remote, false,
         R"({"catalogRev":"r7","instance":"ollama","message":"fix it\n  now ","model":"opus","origin":"m1","project":"p1"})"},
        {"otherRuntime", agent(u"cli"_s, u"claude"_s), z5Remote, false, R"({"catalogRev":"r7",)" + plain + "}"},
        {"remoteStartsByCommandLine", agent(u"z5"_s, u"claude"_s), cliRemote, false, "{" + plain + "}"},
        {"noRemote", agent(u"z5"_s, u"claude"_s), noRemote, true, R"({"catalogRev":"r7","confirmed":true,)" + plain + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bodyText(c.agent, c.catalog, c.confirmed).toStdString(), c.body.toStdString());
    }
}
