#include "hub/Catalog.h"

#include "RecordTestSupport.h"
#include "hub/StartedThread.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList instances(const Catalog& catalog)
{
    QStringList names;
    for (const CatalogAgent& agent : catalog.agents)
        names.append(agent.instance);
    return names;
}

Catalog catalogWithRemote(const char* remote)
{
    const QByteArray body = QByteArray(R"({"agents": [
        {"runtime": "z5", "instance": "z", "models": [{"id": "a"}, {"id": "b"}]},
        {"instance": "ollama", "models": [{"id": "llama3.2:3b"}]},
        {"runtime": "claude", "instance": "c", "models": [{"id": "m"}]},
        {"instance": "bare", "models": [{"id": "a"}]}]
        )") + (remote ? QByteArray(R"(, "z5Remote": )") + remote : QByteArray()) + '}';
    return Catalog::decode(json(body.constData()));
}

} // namespace

TEST(Catalog, anyObjectDecodesAndBadFieldsFallBack)
{
    EXPECT_EQ(decoded<Catalog>("{}"), Catalog());
    const auto catalog = decoded<Catalog>(R"({"origin": 1, "name": "n\u0007", "projects": [{"id": "p"}],
        "agents": "x", "rev": 2, "found": [{"id": "a", "name": "A"}], "z5Remote": {"runtimeModes": []},
        "wake_word": "on"})");
    EXPECT_EQ(catalog.origin, std::nullopt);
    EXPECT_EQ(catalog.name, u"n\u0007"_s);
    EXPECT_TRUE(catalog.projects.isEmpty());
    EXPECT_TRUE(catalog.agents.isEmpty());
    EXPECT_EQ(catalog.rev, std::nullopt);
    EXPECT_EQ(catalog.discoveredAgents, std::nullopt);
    EXPECT_EQ(catalog.z5Remote, std::nullopt);
    EXPECT_EQ(catalog.wakeNameEnabled, std::nullopt);
    EXPECT_THROW(decoded<Catalog>("[]"), DecodeError);
}

TEST(Catalog, autoSendVoiceIsFalseWheneverTheKeyIsThere)
{
    EXPECT_EQ(decoded<Catalog>("{}").autoSendVoice, std::nullopt);
    EXPECT_EQ(decoded<Catalog>(R"({"auto_send_voice": null})").autoSendVoice, false);
    EXPECT_EQ(decoded<Catalog>(R"({"auto_send_voice": "yes"})").autoSendVoice, false);
    EXPECT_EQ(decoded<Catalog>(R"({"auto_send_voice": true})").autoSendVoice, true);
}

TEST(Catalog, agentsWithoutModelsAreDropped)
{
    const auto catalog = decoded<Catalog>(R"({"agents": [
        {"runtime": "claude", "instance": "empty", "models": []},
        {"runtime": "claude", "instance": "oneBad", "models": [{"id": "a"}, {"name": "no id"}]},
        {"runtime": "claude", "instance": "fine", "name": "Fi\u200Bne", "models": [{"id": "qwen2.5:7b"}]}]})");
    ASSERT_EQ(instances(catalog), QStringList{u"fine"_s});
    EXPECT_EQ(catalog.agents.first().name, u"Fine"_s);
    EXPECT_EQ(catalog.agents.first().models.first().name, u"Qwen2.5 7B"_s);
}

TEST(Catalog, remoteGateKeepsWhatTheWorkspaceCanStart)
{
    struct Case {
        const char* name;
        const char* remote;
        QStringList instances;
        QStringList remoteModels;
    };
    const Case cases[] = {
        {"noRemote", nullptr, {u"z"_s, u"ollama"_s, u"c"_s, u"bare"_s}, {u"a"_s, u"b"_s}},
        {"noStartFeature", R"({"features": ["listen"]})", {u"ollama"_s, u"c"_s}, {}},
        {"cliFullAccess", R"({"features": ["start"], "startVia": "cli", "startRuntimeMode": "full-access"})",
         {u"z"_s, u"ollama"_s, u"c"_s, u"bare"_s}, {u"a"_s, u"b"_s}},
        {"cliOtherMode", R"({"features": ["start"], "startVia": "cli", "startRuntimeMode": "ask"})",
         {u"ollama"_s, u"c"_s}, {}},
        {"listedModelsOnly", R"({"features": ["start"], "models": [{"instance": "z", "id": "b"},
            {"instance": "other", "id": "a"}]})", {u"z"_s, u"ollama"_s, u"c"_s}, {u"b"_s}},
        {"noRemoteModels", R"({"features": ["start"]})", {u"ollama"_s, u"c"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Catalog catalog = catalogWithRemote(c.remote);
        EXPECT_EQ(instances(catalog), c.instances);
        if (!c.remoteModels.isEmpty()) {
            QStringList ids;
            for (const CatalogModel& model : catalog.agents.first().models)
                ids.append(model.id);
            EXPECT_EQ(ids, c.remoteModels);
        }
    }
}

TEST(CatalogAgent, localityAndRecentOrder)
{
    struct Case {
        std::optional<QString> runtime;
        QString instance;
        bool local;
    };
    for (const Case& c : {Case{u"local"_s, u"x"_s, true}, Case{u"Local"_s, u"x"_s, false},
                          Case{std::nullopt, u"ollama"_s, true}, Case{u"claude"_s, u"ollama"_s, false}}) {
        SCOPED_TRACE(qPrintable(c.instance));
        CatalogAgent agent;
        agent.runtime = c.runtime;
        agent.instance = c.instance;
        EXPECT_EQ(agent.isLocal(), c.local);
    }
    const auto agent = decoded<CatalogAgent>(R"({"instance": "i", "models": [{"id": "a"}, {"id": "b", "recent": true},
        {"id": "c", "recent": false}, {"id": "d", "recent": true}]})");
    QStringList order;
    for (const CatalogModel& model : agent.modelsRecentFirst())
        order.append(model.id);
    EXPECT_EQ(order, (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
}

TEST(DiscoveredAgent, strictRecordInATriedList)
{
    expectFailurePaths<DiscoveredAgent>({
        {"complete", R"({"id": "a", "name": "A", "state": "missing", "setup": {"changes": ["x"], "revision": "r"}})",
         u"ok"_s},
        {"stateMissing", R"({"id": "a", "name": "A"})", u"DiscoveredAgent.state"_s},
        {"planWithoutRevision", R"({"id": "a", "name": "A", "state": "s", "setup": {"changes": []}})",
         u"DiscoveredAgent.setup > DiscoveredAgent.Plan.revision"_s},
    });
    const auto catalog = decoded<Catalog>(R"({"found": [{"id": "a", "name": "A\u0007", "state": "s"}]})");
    ASSERT_TRUE(catalog.discoveredAgents);
    EXPECT_EQ(catalog.discoveredAgents->first().name, u"A\u0007"_s);
}

TEST(StartedThread, sessionIsRequiredAndReceiptTried)
{
    const auto started = decoded<StartedThread>(R"({"origin": "m", "thread": "t", "receipt": 5,
        "session": {"origin": "m", "thread": "t"}})");
    EXPECT_EQ(started.session.id(), u"m\u001Ft"_s);
    EXPECT_EQ(started.receipt, std::nullopt);
    expectFailurePaths<StartedThread>({
        {"noSession", R"({"origin": "m", "thread": "t"})", u"StartedThread.session"_s},
        {"replayedText", R"({"origin": "m", "thread": "t", "session": {"origin": "m", "thread": "t"},
            "replayed": "y"})", u"StartedThread.replayed"_s},
    });
    EXPECT_EQ(NoAgentError().localizedDescription(),
              u"No agent on this machine can run commands. Install Claude Code or Codex, or see the setup guide."_s);
}
