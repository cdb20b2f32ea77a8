/*
 * Checks how JSON values are read as booleans and numbers, and which files `readJSONObject`
 * accepts. The file cases each build one entry named "x" in a new temporary folder, open that
 * folder as a `SharedFolder` and read the entry under a size limit. A refusal shows as an empty
 * optional, whatever its cause, so each refused case differs from an accepted one in a single
 * respect.
 */
#include "sound/SoundFileIO.h"

#include "SoundFolder.h"
#include "platform/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// JSON text followed by spaces up to exactly `size` bytes.
QByteArray padded(const QByteArray& json, qsizetype size)
{
    // Blanks after the value are valid JSON, so a padded file can be refused for its size alone.
    // `size` must be at least the length of `json`: the 7 bytes of `{"a":1}` get 65,529 spaces to
    // reach 65,536.
    return json + QByteArray(size - json.size(), ' ');
}

TEST(SoundFileIO, theBooleanRuleTakesBooleansAndTheNumbersOneAndZero)
{
    struct Case {
        const char* name;
        QJsonValue value;
        std::optional<bool> reading;
    };
    const Case cases[] = {
        {"trueItself", true, true},
        {"falseItself", false, false},
        {"one", 1, true},
        {"oneAsFraction", 1.0, true},
        {"zero", 0, false},
        {"text", u"true"_s, std::nullopt},
        {"two", 2, std::nullopt},
        {"absent", QJsonValue::Undefined, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonBoolean(c.value), c.reading);
    }
    // The two readings are not symmetric: the number 1 passes as a boolean, but true does not pass
    // as a number.
    EXPECT_EQ(jsonNumber(true), std::nullopt) << "a boolean is never a number";
    EXPECT_EQ(jsonNumber(2.5), 2.5);
}

TEST(SoundFileIO, readsOnlyARegularFileOfBoundedSizeWithoutFollowingLinks)
{
    const QByteArray object = R"({"a":1})";
    struct Case {
        const char* name;
        std::function<void(const SoundFolder&)> make;
        qint64 limit;
        bool read;
    };
    // The limits are inclusive: 65,536 bytes are read and 65,537 are not. The fifo has no writer,
    // so a plain blocking open would hang the test instead of returning a refusal.
    const Case cases[] = {
        {"plainObject", [&](const SoundFolder& f) { f.write(u"x"_s, object); }, SmallFileLimit, true},
        {"symbolicLink",
         [&](const SoundFolder& f) {
             f.write(u"target"_s, object);
             // The relative target resolves beside the link and holds a valid object, so only the
             // link itself can be the reason for the refusal.
             QFile::link(u"target"_s, f.path(u"x"_s));
         },
         SmallFileLimit, false},
        {"fifoAnsweredAtOnce", [](const SoundFolder& f) { ::mkfifo(QFile::encodeName(f.path(u"x"_s)), 0600); },
         SmallFileLimit, false},
        {"folder", [](const SoundFolder& f) { QDir(f.root()).mkdir(u"x"_s); }, SmallFileLimit, false},
        {"empty", [](const SoundFolder& f) { f.write(u"x"_s, {}); }, SmallFileLimit, false},
        {"smallLimitExactly", [&](const SoundFolder& f) { f.write(u"x"_s, padded(object, 65'536)); }, SmallFileLimit,
         true},
        {"smallLimitAndOneMore", [&](const SoundFolder& f) { f.write(u"x"_s, padded(object, 65'537)); },
         SmallFileLimit, false},
        {"configLimitExactly", [&](const SoundFolder& f) { f.write(u"x"_s, padded(object, 1'048'576)); },
         ConfigFileLimit, true},
        {"configLimitAndOneMore", [&](const SoundFolder& f) { f.write(u"x"_s, padded(object, 1'048'577)); },
         ConfigFileLimit, false},
        {"notJson", [](const SoundFolder& f) { f.write(u"x"_s, "{"); }, SmallFileLimit, false},
        {"arrayAtTop", [](const SoundFolder& f) { f.write(u"x"_s, "[1]"); }, SmallFileLimit, false},
        {"foreignModeStillCounts",
         [&](const SoundFolder& f) {
             f.write(u"x"_s, object);
             ::chmod(QFile::encodeName(f.path(u"x"_s)), 0666);
         },
         SmallFileLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, as they all use the name "x" and a link, fifo or folder left
        // there would get in the way of the next.
        const SoundFolder folder;
        c.make(folder);
        const SharedFileResult<SharedFolder> root = SharedFolder::open(folder.root());
        ASSERT_TRUE(root);
        const std::optional<QJsonObject> read = readJSONObject(root.value(), u"x"_s, c.limit);
        EXPECT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(read->value(u"a"_s), 1);
        }
    }
}

}  // namespace
