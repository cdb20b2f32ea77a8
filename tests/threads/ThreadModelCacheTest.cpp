#include "threads/ThreadModelCache.h"

#include "MacThreadModelTestPeer.h"
#include "support/FakeTalkRecording.h"
#include "threads/MacThreadModel.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

MacThreadModel* threadModel(const QString& thread)
{
    SessionCard card;
    card.origin = u"m"_s;
    card.thread = thread;
    card.label = thread;
    return new MacThreadModel(card, nullptr);
}

// Asks for a model the way the threads model does: note the access, then make it when missing.
MacThreadModel* open(ThreadModelCache& cache, const QString& key, const QSet<QString>& protectedKeys = {})
{
    if (MacThreadModel* cached = cache.touch(key))
        return cached;
    MacThreadModel* made = threadModel(key);
    cache.add(key, made, protectedKeys);
    return made;
}

QStringList keys(const QString& prefix, int count)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list.append(prefix + QString::number(index));
    return list;
}

TEST(ThreadModelCacheTest, keepsTheTenMostRecentIdleModelsBesidesProtectedOnes)
{
    ThreadModelCache cache;
    for (const QString& key : keys(u"idle"_s, 11))
        open(cache, key, {key});  // each was selected when it was made
    EXPECT_EQ(cache.models().size(), 11);

    open(cache, u"idle0"_s);  // asked for again: now the most recent
    EXPECT_EQ(cache.accessOrder().last(), u"idle0"_s);
    const QPointer<MacThreadModel> leastRecent = cache.model(u"idle1"_s);
    open(cache, u"selected"_s, {u"selected"_s});  // eleven idle besides the new, protected one
    EXPECT_EQ(cache.models().size(), 11);
    EXPECT_FALSE(cache.models().contains(u"idle1"_s));
    EXPECT_FALSE(cache.accessOrder().contains(u"idle1"_s));
    EXPECT_EQ(cache.accessOrder().size(), 11);
    EXPECT_EQ(cache.accessOrder().first(), u"idle2"_s);

    open(cache, u"stack"_s, {u"selected"_s, u"stack"_s});
    open(cache, u"other"_s, {u"other"_s, u"selected"_s, u"stack"_s});
    EXPECT_TRUE(cache.models().contains(u"selected"_s) && cache.models().contains(u"stack"_s));
    EXPECT_EQ(cache.models().size(), 13);  // ten idle and three protected

    EXPECT_TRUE(leastRecent);  // dropped models go once the event loop turns
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leastRecent);
}

TEST(ThreadModelCacheTest, modelsWithUnsentWorkAreNeverDropped)
{
    struct Case {
        const char* name;
        std::function<void(MacThreadModel&)> leaveWork;
    };
    const Case cases[] = {
        {"oneCharacterDraft", [](MacThreadModel& model) { model.setDraft(u" "_s); }},
        {"stagedPhoto", [](MacThreadModel& model) { MacThreadModelTestPeer::addStagedPhoto(model, {QUuid::createUuid(), u"p"_s, {}}); }},
        {"pendingMessage", [](MacThreadModel& model) { MacThreadModelTestPeer::addPending(model, PendingMessage{}); }},
        {"recording", [](MacThreadModel& model) {
             MacThreadModelTestPeer::setRecorder(model, std::make_unique<FakeTalkRecording>());
         }},
        {"voiceDraft", [](MacThreadModel& model) { MacThreadModelTestPeer::setVoice(model, VoiceDraft{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadModelCache cache;
        for (const QString& key : keys(u"busy"_s, 12))
            c.leaveWork(*open(cache, key));
        for (const QString& key : keys(u"idle"_s, 11))
            open(cache, key);
        EXPECT_EQ(cache.models().size(), 22);  // twelve busy, ten idle
        EXPECT_FALSE(cache.models().contains(u"idle0"_s));
        for (const QString& key : keys(u"busy"_s, 12))
            EXPECT_TRUE(cache.models().contains(key));
    }
}

}  // namespace
