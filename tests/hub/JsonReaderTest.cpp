#include "hub/JsonReader.h"

#include "RecordTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Inner {
    QString name;
    static Inner decode(const QJsonValue& value)
    {
        const JsonReader in(value, "Inner");
        return {in.required<QString>("name")};
    }
};

enum class Colour { red, green };
constexpr std::array colourNames{JsonName<Colour>{Colour::red, "red"_L1},
                                 JsonName<Colour>{Colour::green, "green"_L1}};
constexpr const auto& jsonNames(std::type_identity<Colour>) { return colourNames; }

// The error path of a decode, or "ok".
template<class Decode>
QString failure(Decode decode)
{
    try {
        decode();
        return u"ok"_s;
    } catch (const DecodeError& error) {
        return error.path() + u": "_s + error.problem();
    }
}

} // namespace

TEST(JsonReader, requiredFieldsNameTheFailingKey)
{
    struct Case {
        const char* name;
        const char* body;
        QString expected;
    };
    const Case cases[] = {
        {"present", R"({"n": 3})", u"ok"_s},
        {"missing", R"({})", u"Fixture.n: missing"_s},
        {"null", R"({"n": null})", u"Fixture.n: null"_s},
        {"wrongType", R"({"n": "3"})", u"Fixture.n: expected a whole number in range"_s},
        {"fraction", R"({"n": 2.5})", u"Fixture.n: expected a whole number in range"_s},
        {"outOfRange", R"({"n": 3000000000})", u"Fixture.n: expected a whole number in range"_s},
        {"wholeDouble", R"({"n": 2.0})", u"ok"_s},
        {"exponent", R"({"n": 1e2})", u"ok"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { JsonReader(json(c.body), "Fixture").required<int>("n"); }), c.expected);
    }
}

TEST(JsonReader, primitiveTypesAreStrict)
{
    const JsonReader in(json(R"({"b": 1, "s": 5, "d": "1.5", "t": true, "x": 1.5})"), "Fixture");
    EXPECT_THROW(in.required<bool>("b"), DecodeError);
    EXPECT_THROW(in.required<QString>("s"), DecodeError);
    EXPECT_THROW(in.required<double>("d"), DecodeError);
    EXPECT_TRUE(in.required<bool>("t"));
    EXPECT_EQ(in.required<double>("x"), 1.5);
}

TEST(JsonReader, optionalAcceptsMissingAndNullButNotAnotherType)
{
    const JsonReader in(json(R"({"null": null, "text": "a", "number": 1})"), "Fixture");
    EXPECT_EQ(in.optional<QString>("missing"), std::nullopt);
    EXPECT_EQ(in.optional<QString>("null"), std::nullopt);
    EXPECT_EQ(in.optional<QString>("text"), u"a"_s);
    EXPECT_EQ(failure([&] { in.optional<QString>("number"); }), u"Fixture.number: expected text"_s);
}

TEST(JsonReader, triedFallsBackOnAnyFailure)
{
    const JsonReader in(json(R"({"number": "x", "inner": {"name": 4}, "list": ["a", 1], "ok": ["a"]})"),
                        "Fixture");
    EXPECT_EQ(in.tried<int>("number"), std::nullopt);
    EXPECT_EQ(in.tried<int>("number", 7), 7);
    EXPECT_FALSE(in.tried<Inner>("inner").has_value());
    EXPECT_EQ(in.tried<QStringList>("list"), std::nullopt);
    EXPECT_EQ(in.tried<QStringList>("ok"), QStringList{u"a"_s});
    EXPECT_EQ(in.tried<bool>("missing", true), true);
}

TEST(JsonReader, nestedFailuresCarryTheWholePath)
{
    const QJsonValue value = json(R"({"items": [{"name": "a"}, {"name": 1}]})");
    EXPECT_EQ(failure([&] { JsonReader(value, "Outer").required<QList<Inner>>("items"); }),
              u"Outer.items[1] > Inner.name: expected text"_s);
}

TEST(JsonReader, lossyListSkipsBadElements)
{
    const JsonReader in(json(R"({"items": [{"name": "a"}, 3, {"name": "b"}], "object": {}})"), "Fixture");
    const QList<Inner> items = in.lossyList<Inner>("items");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].name, u"b"_s);
    EXPECT_TRUE(in.lossyList<Inner>("object").isEmpty());
    EXPECT_TRUE(in.lossyList<Inner>("missing").isEmpty());
}

TEST(JsonReader, enumsDecodeByWireName)
{
    const JsonReader in(json(R"({"a": "green", "b": "blue", "c": 3})"), "Fixture");
    EXPECT_EQ(in.required<Colour>("a"), Colour::green);
    EXPECT_EQ(failure([&] { in.required<Colour>("b"); }), u"Fixture.b: unknown value"_s);
    EXPECT_EQ(in.triedEnum<Colour>("b"), std::nullopt);
    EXPECT_EQ(in.triedEnum<Colour>("c"), std::nullopt);
}

TEST(JsonReader, onlyObjectsAreRecordsAndOnlyJsonParses)
{
    EXPECT_EQ(failure([] { JsonReader(QJsonValue(3), "Fixture"); }), u"Fixture: expected an object"_s);
    EXPECT_EQ(failure([] { JsonReader::parse("{nope", "Fixture"); }), u"Fixture: not JSON"_s);
    EXPECT_TRUE(JsonReader::parse("[1]", "Fixture").isArray());
}

TEST(JsonReader, largeIntegersStayExact)
{
    const JsonReader in(json(R"({"big": 9007199254740993, "huge": 1e30})"), "Fixture");
    EXPECT_EQ(in.required<qint64>("big"), 9007199254740993LL);
    EXPECT_THROW(in.required<qint64>("huge"), DecodeError);
}

TEST(JsonReader, decodeErrorsNameTheKeyButShowAPlainText)
{
    try {
        JsonReader(json(R"({"n": "x"})"), "Fixture").required<int>("n");
        FAIL() << "a text is no number";
    } catch (const DecodeError& error) {
        EXPECT_STREQ(error.what(), "Fixture.n: expected a whole number in range");
        EXPECT_EQ(error.localizedDescription(), u"The data couldn’t be read because it isn’t in the correct format."_s);
    }
}
