#include "hub/ClientDebugLog.h"

#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Captures what the application logs while it lives.
class ClientDebugLogTest : public ::testing::Test
{
protected:
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    const QList<LogCapture::Entry>& entries() const { return log.entries(); }

    LogCapture log;
};

} // namespace

TEST_F(ClientDebugLogTest, writesOneDebugEntryToTheClientCategory)
{
    QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s);
    logClientDebug(u"STT: Whisper failed (timeout); falling back"_s);
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries()[0].type, QtDebugMsg);
    EXPECT_EQ(entries()[0].category, u"com.cvqk93.corvane.mac.client"_s);
    EXPECT_EQ(entries()[0].message, u"STT: Whisper failed (timeout); falling back"_s);
}

TEST_F(ClientDebugLogTest, writesNothingWhenDebugIsOff)
{
    QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=false"_s);
    logClientDebug(u"HOLD \u2026"_s);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(ClientDebugLogTest, masksTokensAndPairingLinks)
{
    QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s);
    struct Case {
        const char* name;
        QString message;
        QString logged;
    };
    const Case cases[] = {
        {"pairingLink", u"pasted corvane://pair?url=https://h.example&token=s3cr3t now"_s,
            u"pasted <pairing link> now"_s},
        {"pairingLinkInCapitals", u"CORVANE://PAIR?token=s3cr3t"_s, u"<pairing link>"_s},
        {"bearerHeader", u"Authorization: Bearer s3cr3t-token"_s, u"Authorization: Bearer <token>"_s},
        {"tokenItem", u"GET /v1/events?resumeFrom=4&token=s3cr3t&x=1"_s,
            u"GET /v1/events?resumeFrom=4&token=<token>&x=1"_s},
        {"namedTokenItem", u"access_token=s3cr3t"_s, u"access_token=<token>"_s},
        {"urlEncodedBearer", u"GET /v1/x?auth=Bearer%20s3cr3t&y=1"_s, u"GET /v1/x?auth=Bearer%20<token>&y=1"_s},
        {"jsonToken", uR"({"token":"s3cr3t","x":1})"_s, uR"({"token":"<token>","x":1})"_s},
        {"jsonTokenWithEscapes", uR"({"device_token": "s3\"cr3t"})"_s, uR"({"device_token": "<token>"})"_s},
        {"colonToken", u"pairing token: s3cr3t, saved"_s, u"pairing token: <token>, saved"_s},
        {"ordinaryText", u"token count 12; tokens=none"_s, u"token count 12; tokens=none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        logClientDebug(c.message);
        ASSERT_EQ(entries().size(), 1);
        EXPECT_EQ(entries()[0].message, c.logged);
        EXPECT_FALSE(entries()[0].message.contains(u"s3cr3t"_s));
    }
}
