#include "hub/Z5Remote.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Z5Value, stringOrBooleanOnly)
{
    EXPECT_EQ(Z5Value::decode(QJsonValue(u"true"_s)), Z5Value{u"true"_s});
    EXPECT_EQ(Z5Value::decode(QJsonValue(true)), Z5Value{true});
    EXPECT_NE(Z5Value{u"true"_s}, Z5Value{true});
    EXPECT_NE(qHash(Z5Value{u"1"_s}), qHash(Z5Value{true}));
    EXPECT_THROW(Z5Value::decode(QJsonValue(1)), DecodeError);
    EXPECT_EQ(Z5Value{true}.encode(), QJsonValue(true));
    EXPECT_EQ(Z5Value{u"x"_s}.encode(), QJsonValue(u"x"_s));
}

TEST(Z5Remote, strictThroughout)
{
    const auto remote = decoded<Z5Remote>(R"({"features": ["start"], "startVia": "cli", "models": [
        {"instance": "z", "id": "m", "options": [{"id": "effort", "values": ["low", true]}], "runtimeModes": ["a"]}]})");
    ASSERT_TRUE(remote.models);
    EXPECT_EQ(remote.models->first().options->first().values, (QList<Z5Value>{{u"low"_s}, {true}}));
    expectFailurePaths<Z5Remote>({
        {"featuresMissing", R"({"startVia": "cli"})", u"Z5Remote.features"_s},
        {"startViaNumber", R"({"features": [], "startVia": 1})", u"Z5Remote.startVia"_s},
        {"optionValueNumber", R"({"features": [], "models": [{"instance": "z", "id": "m",
            "options": [{"id": "o", "values": [1]}]}]})",
         u"Z5Remote.models[0] > Z5Remote.Model.options[0] > Z5Remote.Option.values[0] > Z5Value"_s},
        {"nullsAreAbsent", R"({"features": [], "models": null, "runtimeModes": null})", u"ok"_s},
    });
}
