/*
 * Decodes JSON into the records of a thread reply and checks what survives when parts of it are
 * malformed. An optional field of the wrong type is left empty and an unusable list entry is
 * usually dropped, while a missing required field fails with its name, such as ThreadRun.id.
 * Further tests cover text cleaning, length limits and the identity of content blocks. The last
 * one compares the states of a pending message.
 */
#include "hub/ThreadReply.h"

#include "RecordTestSupport.h"
#include "hub/ThreadMessage.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ThreadReply, malformedPartsFallBackWithoutFailingTheReply)
{
    // Each part is wrong in its own way: the session lacks a thread, the status is a number, the
    // messages are a string, and the subagents, which fill the delegates, are an object instead of
    // a list.
    const auto reply = decoded<ThreadReply>(R"({"session": {"origin": "m"}, "status": 3, "messages": "x",
        "subagents": {"a": 1}})");
    EXPECT_EQ(reply.session, std::nullopt);
    EXPECT_EQ(reply.status, std::nullopt);
    EXPECT_TRUE(reply.messages.isEmpty());
    EXPECT_TRUE(reply.delegates.isEmpty());
    EXPECT_TRUE(decoded<ThreadReply>("{}").messages.isEmpty());
    // The reply itself must be an object; an array fails under the name of the type.
    EXPECT_EQ(decodeFailure<ThreadReply>("[]"), u"ThreadReply"_s);
}

TEST(ThreadReply, aMalformedMessageIsSkippedNotTheWholeHistory)
{
    const auto reply = decoded<ThreadReply>(R"({"messages": [{"role": "user", "text": "a"}, {"text": "no role"},
        {"role": "agent", "text": 4}, {"role": "agent", "text": null}]})");
    // Two of four entries remain. The one without a role goes, and of the two agent entries
    // without a string as text just one stays, with an empty text.
    ASSERT_EQ(reply.messages.size(), 2);
    EXPECT_EQ(reply.messages[0].text, u"a"_s);
    EXPECT_EQ(reply.messages[1].role, u"agent"_s);
    EXPECT_EQ(reply.messages[1].text, QString());
}

TEST(ThreadReply, messageFieldsAreTriedOneByOne)
{
    const auto raw = decoded<ThreadReply::Raw>(R"({"role": "agent", "text": "t\u0007", "at": true, "id": 5,
        "run": 3, "content": [{"type": "image"}, {"ref": "r"}]})");
    EXPECT_EQ(raw.text, u"t\u0007"_s);  // cleaned later, by the threads model
    EXPECT_EQ(raw.at, std::nullopt);
    EXPECT_EQ(raw.id, std::nullopt);
    EXPECT_EQ(raw.run, std::nullopt);
    // One block without a type empties the whole list, although the first block could be read
    // alone. Messages and delegates are dropped entry by entry instead.
    EXPECT_TRUE(raw.content.isEmpty());

    using Timestamp = ThreadReply::Raw::Timestamp;
    const auto textAt = decoded<ThreadReply::Raw>(R"({"role": "a", "at": "2026-03-01T10:00:00Z"})").at;
    ASSERT_TRUE(textAt);
    EXPECT_EQ(*textAt, Timestamp{u"2026-03-01T10:00:00Z"_s});
    // The text form and the number of seconds are kept as they were sent and meet only in date():
    // both give 10:00 UTC on 1 March 2026.
    EXPECT_EQ(textAt->date(), QDateTime::fromSecsSinceEpoch(1772359200, Qt::UTC));
    const auto secondsAt = decoded<ThreadReply::Raw>(R"({"role": "a", "at": 1772359200})").at;
    ASSERT_TRUE(secondsAt);
    EXPECT_EQ(*secondsAt, Timestamp{1772359200.0});
    EXPECT_EQ(secondsAt->date(), textAt->date());
    // Zero seconds counts as no date, not as the start of 1970.
    EXPECT_EQ(Timestamp{0.0}.date(), std::nullopt);
    EXPECT_EQ(Timestamp{u"yesterday"_s}.date(), std::nullopt);
}

TEST(ThreadRun, bareIdOrObject)
{
    // A bare string stands for a run of which only the id is known.
    EXPECT_EQ(decoded<ThreadReply::Raw>(R"({"role": "a", "run": "r1"})").run, (ThreadRun{u"r1"_s, {}, {}, {}}));
    const auto run = decoded<ThreadRun>(R"({"id": "r", "status": "run\tning", "title": 4,
        "delegated": ["Look up", 5, {"title": "T"}]})");
    // The tab becomes a space here, so the two halves of the word stay apart; a bell or a
    // zero-width space is removed outright in the tests below.
    EXPECT_EQ(run.status, u"run ning"_s);
    EXPECT_EQ(run.title, std::nullopt);
    // A delegate may be a bare title or an object, so the first and third entries stay and the
    // number is dropped.
    ASSERT_EQ(run.delegated.size(), 2);
    EXPECT_EQ(run.delegated[0].title, u"Look up"_s);
    EXPECT_EQ(decodeFailure<ThreadRun>(R"({"status": "x"})"), u"ThreadRun.id"_s);
}

TEST(ThreadDelegate, firstUsableKeysAndIdentifierChecks)
{
    // The title falls through from the empty task to the role. The thread is left out because an
    // identifier may not contain a space, and the remote child because an environment id alone is
    // not enough for one.
    const auto d = decoded<ThreadDelegate>(R"({"id": "act-1", "threadId": "has space", "task": "", "role": "Reviewer",
        "state": "done", "parent": "p", "parentNode": "", "provider": "", "remoteChild": {"environmentId": "e"}})");
    EXPECT_EQ(d.activityID, u"act-1"_s);
    EXPECT_EQ(d.thread, std::nullopt);
    EXPECT_EQ(d.title, u"Reviewer"_s);
    EXPECT_EQ(d.role, u"Reviewer"_s);
    EXPECT_EQ(d.status, u"done"_s);
    EXPECT_EQ(d.parent, u"p"_s);
    EXPECT_EQ(d.provider, u""_s);
    EXPECT_EQ(d.remoteChild, std::nullopt);

    // A key of the wrong type is passed over, and the next spelling of the same field is tried.
    EXPECT_EQ(decoded<ThreadDelegate>(R"({"thread_id": 4, "threadId": "t2"})").thread, u"t2"_s);
    EXPECT_EQ(decoded<ThreadDelegate>(R"({"id": "only-id"})").title, u"only-id"_s);
    // With nothing to name it, a delegate gets an empty title and is not rejected.
    EXPECT_EQ(decoded<ThreadDelegate>(R"({"status": "x"})").title, QString());
    EXPECT_THROW(ThreadDelegate::decode(QJsonValue(5)), DecodeError);

    // A bare string sets the cleaned title and nothing else, which the comparison of the whole
    // record confirms.
    const auto bare = ThreadDelegate::decode(QJsonValue(u"Lint\u200B it"_s));
    ThreadDelegate titleOnly;
    titleOnly.title = u"Lint it"_s;
    EXPECT_EQ(bare, titleOnly);
}

TEST(ThreadDelegate, identifiersAndTitlesHaveLengthLimits)
{
    const QString scalars256 = QString(255, u'a') + u"😀"_s;  // 256 code points, 257 UTF-16 units
    const QJsonObject kept{{"origin"_L1, scalars256}, {"title"_L1, QString(300, u't')}};
    // Limits count code points, so the emoji is one and the origin fits at 256. A title that is
    // too long is cut, here from 300 to 256.
    const ThreadDelegate d = ThreadDelegate::decode(kept);
    EXPECT_EQ(d.origin, scalars256);
    EXPECT_EQ(d.title, QString(256, u't'));
    // At 257 code points the origin is dropped instead of cut, since a shortened identifier would
    // no longer be the one that was sent.
    EXPECT_EQ(ThreadDelegate::decode(QJsonObject{{"origin"_L1, QString(scalars256 + u'a')}}).origin, std::nullopt);
    // A tab, a line separator, a zero-width space and a control character: titles are cleaned of
    // such characters, but an identifier containing one is refused.
    for (const QString& bad : {u"a\tb"_s, u"a\u2028b"_s, u"a\u200Bb"_s, u"a\u0085"_s}) {
        SCOPED_TRACE(qPrintable(bad));
        EXPECT_FALSE(isThreadIdentifier(bad));
    }
    EXPECT_FALSE(isThreadIdentifier(QString()));
    EXPECT_TRUE(isThreadIdentifier(u"thread_é-1"_s));
}

TEST(ThreadReply, delegatesAreLossyAndSessionTried)
{
    const auto reply = decoded<ThreadReply>(R"({"session": {"origin": "m", "thread": "t"}, "status": "Busy\u0007",
        "subagents": [{"name": "A"}, 4, "B", null]})");
    EXPECT_EQ(reply.session->thread, u"t"_s);
    EXPECT_EQ(reply.status, u"Busy"_s);
    // The object named A and the bare B are kept; the number and the null are dropped.
    ASSERT_EQ(reply.delegates.size(), 2);
    EXPECT_EQ(reply.delegates[1].title, u"B"_s);
}

TEST(ThreadContentBlock, fieldsAreTriedAndIdentityFollowsRefAssetThenContent)
{
    const auto block = decoded<ThreadContentBlock>(R"({"type": "image", "size": "12", "name": "n\u0007",
        "bytes": "abcdefghijklmnopqrstuvwxyz0123", "alt": "A\u200Bt"})");
    EXPECT_EQ(block.size, std::nullopt);
    EXPECT_EQ(block.name, u"n"_s);
    EXPECT_EQ(block.alt, u"At"_s);
    // The identity is built from type, name, size, the first 24 characters of the bytes and their
    // length, then a part that depends on all of them. The unreadable size counts as 0 and the
    // bytes are 30 characters long.
    EXPECT_TRUE(block.id().startsWith(u"image-n-0-abcdefghijklmnopqrstuvwx-30-"_s)) << block.id().toStdString();
    // Bytes longer than the identity's first characters are told apart by all of them.
    ThreadContentBlock other = block;
    // Differs only in the last character, beyond the first 24 and at the same length, so just the
    // final part can tell the two apart.
    other.bytes = u"abcdefghijklmnopqrstuvwxyz0124"_s;
    EXPECT_NE(other.id(), block.id());
    // Asking twice must give the same identity, or the same block would look like a new one.
    EXPECT_EQ(other.id(), other.id());
    other.bytes = u"abcdefghijklmnopqrstuvwx"_s;
    EXPECT_EQ(other.id(), u"image-n-0-abcdefghijklmnopqrstuvwx"_s) << "short bytes are their own identity";

    struct Case {
        const char* name;
        const char* body;
        QString id;
    };
    // A ref wins over an asset, and an empty ref counts as absent. In the last row the name and
    // the bytes are empty, which leaves the doubled and the trailing hyphen around 42.
    const Case cases[] = {
        {"ref", R"({"type": "image", "ref": "r", "asset": "a"})", u"ref:r"_s},
        {"emptyRefUsesAsset", R"({"type": "image", "ref": "", "asset": "a"})", u"asset:a"_s},
        {"sizedWithoutBytes", R"({"type": "file", "size": 42})", u"file--42-"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded<ThreadContentBlock>(c.body).id(), c.id);
    }
    // The type is required and is the field reported, although the size is unusable as well; with
    // a type present, a fractional size is just left out.
    EXPECT_EQ(decodeFailure<ThreadContentBlock>(R"({"size": 2.5})"), u"ThreadContentBlock.type"_s);
    EXPECT_EQ(decoded<ThreadContentBlock>(R"({"type": "x", "size": 2.5})").size, std::nullopt);
}

TEST(PendingMessage, startsSendingAndComparesStates)
{
    PendingMessage message;
    EXPECT_EQ(message.state, PendingMessage::State(PendingMessage::Sending{}));
    // Copied from the first message so that the state is the only difference between them.
    PendingMessage failed = message;
    failed.state = PendingMessage::Failed{u"Couldn't send"_s, u"Nothing was sent."_s, true};
    EXPECT_NE(message, failed);
    // Built separately from the other failure, so the match shows that failures compare by their
    // contents.
    PendingMessage sameFailure = message;
    sameFailure.state = PendingMessage::Failed{u"Couldn't send"_s, u"Nothing was sent."_s, true};
    EXPECT_EQ(failed, sameFailure);
}
