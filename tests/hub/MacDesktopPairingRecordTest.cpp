#include "hub/MacDesktopPairingRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Form = MacDesktopPairingRecord::Form;

// 2024-01-01T00:00:00Z, 725,760,000 s after 2001-01-01T00:00:00Z.
const QDateTime newYear2024(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

struct DecodeCase {
    const char* name;
    Form form;
    const char* json;
    std::optional<MacDesktopPairingRecord> expected;
};

MacDesktopPairingRecord record(const char* address, const char* token, std::optional<QDateTime> savedAt = {})
{
    return {Pairing(QString::fromUtf8(address), QString::fromUtf8(token)), savedAt};
}

}  // namespace

TEST(MacDesktopPairingRecord, decodesEachFormWithItsOwnAddressKey)
{
    const DecodeCase cases[] = {
        {"fileWithoutSavedAt", Form::bootstrapFile, R"({"url":"https://hub.tail.ts.net","token":"tok"})",
         record("https://hub.tail.ts.net", "tok")},
        {"fileWithNullSavedAt", Form::bootstrapFile,
         R"({"url":"https://hub.tail.ts.net","token":"tok","savedAt":null})", record("https://hub.tail.ts.net", "tok")},
        {"fileWithSavedAt", Form::bootstrapFile,
         R"({"url":"https://hub.tail.ts.net","token":"tok","savedAt":725760000})",
         record("https://hub.tail.ts.net", "tok", newYear2024)},
        {"fractionalSavedAt", Form::keychain,
         R"({"baseURL":"https://hub.tail.ts.net","token":"tok","savedAt":725760000.25})",
         record("https://hub.tail.ts.net", "tok", newYear2024.addMSecs(250))},
        {"otherKeysIgnored", Form::bootstrapFile,
         R"({"url":"http://127.0.0.1:8080/","token":" tok ","machine":"studio"})", record("http://127.0.0.1:8080", "tok")},
        {"savedAtAsText", Form::bootstrapFile,
         R"({"url":"https://hub.tail.ts.net","token":"tok","savedAt":"2024-01-01T00:00:00Z"})", std::nullopt},
        {"savedAtBeyondAnyDate", Form::keychain, R"({"baseURL":"https://hub.tail.ts.net","token":"tok","savedAt":1e300})",
         std::nullopt},
        {"keychainKeyInFile", Form::bootstrapFile, R"({"baseURL":"https://hub.tail.ts.net","token":"tok"})", std::nullopt},
        {"fileKeyInKeychain", Form::keychain, R"({"url":"https://hub.tail.ts.net","token":"tok"})", std::nullopt},
        {"tokenMissing", Form::bootstrapFile, R"({"url":"https://hub.tail.ts.net"})", std::nullopt},
        {"tokenNull", Form::keychain, R"({"baseURL":"https://hub.tail.ts.net","token":null})", std::nullopt},
        {"tokenNumber", Form::keychain, R"({"baseURL":"https://hub.tail.ts.net","token":42})", std::nullopt},
        {"emptyToken", Form::bootstrapFile, R"({"url":"https://hub.tail.ts.net","token":"  "})", std::nullopt},
        {"plainHttpToAnotherMachine", Form::bootstrapFile, R"({"url":"http://hub.tail.ts.net","token":"tok"})",
         std::nullopt},
        {"addressNotAURL", Form::keychain, R"({"baseURL":"hub","token":"tok"})", std::nullopt},
        {"array", Form::bootstrapFile, R"([{"url":"https://hub.tail.ts.net","token":"tok"}])", std::nullopt},
        {"notJson", Form::bootstrapFile, "url=https://hub.tail.ts.net", std::nullopt},
        {"empty", Form::keychain, "", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacDesktopPairingRecord::decode(QByteArray(c.json), c.form), c.expected);
    }
}

TEST(MacDesktopPairingRecord, keychainFormRoundTrips)
{
    const MacDesktopPairingRecord saved = record("https://hub.tail.ts.net", "tok", newYear2024.addMSecs(500));
    const QByteArray json = saved.encodeForKeychain();

    const QJsonObject expected{{u"baseURL"_s, u"https://hub.tail.ts.net"_s}, {u"token"_s, u"tok"_s},
                               {u"savedAt"_s, 725760000.5}};
    EXPECT_EQ(QJsonDocument::fromJson(json).object(), expected);
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(MacDesktopPairingRecord::decode(json, Form::keychain), saved);

    const MacDesktopPairingRecord undated = record("http://localhost:3000", "tok");
    EXPECT_FALSE(QJsonDocument::fromJson(undated.encodeForKeychain()).object().contains(u"savedAt"_s));
    EXPECT_EQ(MacDesktopPairingRecord::decode(undated.encodeForKeychain(), Form::keychain), undated);
}
