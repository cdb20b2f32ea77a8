#include "threads/ThreadMessages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ThreadReply::Raw raw(const QString& role, const QString& text, std::optional<QString> id = std::nullopt)
{
    ThreadReply::Raw message;
    message.role = role;
    message.text = text;
    message.id = std::move(id);
    return message;
}

ThreadContentBlock image(const QString& ref)
{
    ThreadContentBlock block;
    block.type = u"image"_s;
    block.ref = ref;
    return block;
}

ThreadMessage userMessage(const QString& text, bool withImage = false)
{
    ThreadMessage message;
    message.id = text;
    message.fromUser = true;
    message.text = text;
    if (withImage)
        message.attachments.append(image(u"r"_s));
    return message;
}

ThreadMessage agentMessage(const QString& id)
{
    ThreadMessage message;
    message.id = id;
    message.text = u"ok"_s;
    return message;
}

PendingMessage sentEntry(const QString& text, int seenBefore, const QString& via = u"text"_s)
{
    PendingMessage entry;
    entry.text = text;
    entry.via = via;
    entry.seenBefore = seenBefore;
    entry.state = PendingMessage::Sent{u"Delivered"_s};
    return entry;
}

TEST(ThreadMessagesTest, messagesWithoutIdsAreCountedWithinOneReply)
{
    ThreadReply::Raw withImage = raw(u"user"_s, u" \n "_s);
    withImage.content.append(image(u"a"_s));
    const QList<ThreadReply::Raw> reply{raw(u"assistant"_s, u"same"_s), raw(u"assistant"_s, u"same"_s),
                                        raw(u"user"_s, u" \t\n"_s), withImage, raw(u"user"_s, u"x"_s, u"hub-7"_s),
                                        raw(u"user"_s, u"y"_s, u""_s)};
    const QList<ThreadMessage> messages = threadMessages(reply);

    ASSERT_EQ(messages.size(), 5);  // the blank message without content builds to nothing
    EXPECT_TRUE(messages[0].id.startsWith(u"assistant-"_s));
    EXPECT_TRUE(messages[0].id.endsWith(u"-1"_s));
    EXPECT_EQ(messages[1].id.chopped(1), messages[0].id.chopped(1));
    EXPECT_TRUE(messages[1].id.endsWith(u"-2"_s));
    EXPECT_EQ(messages[2].text, QString());
    EXPECT_EQ(messages[2].attachments.size(), 1);
    EXPECT_EQ(messages[3].id, u"hub-7"_s);
    EXPECT_TRUE(messages[4].id.startsWith(u"user-"_s));  // an empty id counts as none
    EXPECT_EQ(threadMessages(reply)[0].id, messages[0].id);  // the next reply counts afresh
    EXPECT_NE(threadMessages({raw(u"assistant"_s, u"other"_s)})[0].id, messages[0].id);
}

TEST(ThreadMessagesTest, userMessagesLoseTheirViaTags)
{
    struct Case {
        const char* name;
        QString role;
        QString text;
        QString shown;
        std::optional<QString> via;
    };
    const Case cases[] = {
        {"voiceThenCorvane", u"user"_s, u"[voice] [corvane] hi"_s, u"hi"_s, u"Corvane"_s},
        {"voice", u"user"_s, u"[voice] hi "_s, u"hi"_s, u"voice"_s},
        {"voiceWithoutSpace", u"user"_s, u"[voice]hi"_s, u"[voice]hi"_s, std::nullopt},
        {"corvaneThenVoice", u"user"_s, u"[corvane] [voice] hi"_s, u"[voice] hi"_s, u"Corvane"_s},
        {"assistantKeepsTag", u"assistant"_s, u"[voice] hi"_s, u"[voice] hi"_s, std::nullopt},
        {"cleanedLineByLine", u"user"_s, u"a\u200B\tb\nc\u0007"_s, u"a b\nc"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ThreadMessage> messages = threadMessages({raw(c.role, c.text)});
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, c.shown);
        EXPECT_EQ(messages[0].via, c.via);
        EXPECT_EQ(messages[0].fromUser, c.role == u"user"_s);
    }
}

TEST(ThreadMessagesTest, longTextsGetAShortForm)
{
    const auto lines = [](int count, const QString& line) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(line);
        return list.join(u'\n');
    };
    const QString words = QString(u"abcd "_s).repeated(400);  // 2,000 characters
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> shortened;
    };
    const Case cases[] = {
        {"exactly1800In28Lines", lines(27, QString(64, u'x')) + u'\n' + QString(1800 - 27 * 65, u'x'), std::nullopt},
        {"1801Characters", QString(1801, u'x'), QString(1600, u'x') + u'…'},
        {"29ShortLines", lines(29, u"a"_s), lines(24, u"a"_s) + u'…'},
        {"thirtyShortLines", lines(30, u"ab"_s), lines(24, u"ab"_s) + u'…'},
        {"cutBeforeTheLastSpace", words, words.first(1599) + u'…'},
        {"charactersNotUnits", QString(u"e\u0301"_s).repeated(1801), QString(u"e\u0301"_s).repeated(1600) + u'…'},
        {"fewCombinedCharacters", QString(u"e\u0301"_s).repeated(1000), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortForm(c.text), c.shortened);
    }
    EXPECT_EQ(threadMessages({raw(u"user"_s, QString(1801, u'x'))})[0].shortText, QString(1600, u'x') + u'…');
}

TEST(ThreadMessagesTest, timestampsGiveADateOnlyWhenAfter1970OrReadable)
{
    struct Case {
        const char* name;
        std::optional<ThreadReply::Raw::Timestamp> at;
        std::optional<QDateTime> date;
    };
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"zero", ThreadReply::Raw::Timestamp{0.0}, std::nullopt},
        {"negative", ThreadReply::Raw::Timestamp{-5.0}, std::nullopt},
        {"infinite", ThreadReply::Raw::Timestamp{std::numeric_limits<double>::infinity()}, std::nullopt},
        {"seconds", ThreadReply::Raw::Timestamp{10.0}, QDateTime::fromSecsSinceEpoch(10, Qt::UTC)},
        {"text", ThreadReply::Raw::Timestamp{u"2026-01-02T03:04:05Z"_s},
         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"fractionalText", ThreadReply::Raw::Timestamp{u"2026-01-02T03:04:05.250Z"_s},
         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 250), Qt::UTC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadReply::Raw message = raw(u"user"_s, u"hi"_s);
        message.at = c.at;
        EXPECT_EQ(threadMessages({message})[0].date, c.date);
    }
}

TEST(ThreadMessagesTest, deliveredEntriesGoOnceTheHistoryShowsThem)
{
    const QList<ThreadMessage> history{userMessage(u"fix  the\tbuild"_s), userMessage(u"fix the build"_s),
                                       userMessage(u"Fix the build"_s), userMessage(u"photo"_s, true),
                                       agentMessage(u"a1"_s)};
    PendingMessage sending = sentEntry(u"fix the build"_s, 0);
    sending.state = PendingMessage::Sending{};
    PendingMessage failed = sentEntry(u"fix the build"_s, 0);
    failed.state = PendingMessage::Failed{u"No"_s, std::nullopt, true};
    PendingMessage confirming = sentEntry(u"fix the build"_s, 0);
    confirming.state = PendingMessage::ConfirmationRequired{};
    struct Case {
        const char* name;
        PendingMessage entry;
        bool stays;
    };
    const Case cases[] = {
        {"textShownOneMoreTime", sentEntry(u"fix the\nbuild"_s, 1), false},
        {"textShownAsOftenAsBefore", sentEntry(u"fix the build"_s, 2), true},
        {"caseCounts", sentEntry(u"FIX THE BUILD"_s, 0), true},
        {"voiceLikeText", sentEntry(u"fix the build"_s, 1, u"voice"_s), false},
        {"photoWithMoreAttachments", sentEntry(u"1 image"_s, 0, u"photo"_s), false},
        {"photoNotYetShown", sentEntry(u"1 image"_s, 1, u"photo"_s), true},
        // A caption matching earlier texts is no sign of the photo.
        {"photoCaptionSeenBefore", sentEntry(u"fix the build"_s, 1, u"photo"_s), true},
        {"sendingStays", sending, true},
        {"failedStays", failed, true},
        {"confirmationStays", confirming, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pendingNotYetShown({c.entry}, history).size(), c.stays ? 1 : 0);
    }
    EXPECT_EQ(seenBeforeCount(history, u" fix the build "_s), 2);
    EXPECT_EQ(assistantMark(history), u"1-a1"_s);
    EXPECT_EQ(assistantMark({}), u"0-"_s);
}

}  // namespace
