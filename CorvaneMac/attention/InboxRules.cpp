/*
 * Sorts and describes the threads of the hub inbox without keeping any state. Nested projects
 * become one flat list, threads made by agents are recognised by flag, parent or id, and a thread
 * can be turned into a session card. Threads with equal titles are told apart by as little of
 * their id as will do.
 */
#include "attention/InboxRules.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

namespace {

// The characters of a thread id that tell look-alikes apart.
constexpr qsizetype TailLength = 8;

void appendFlattened(QList<InboxThread>& flat, const QList<InboxThread>& threads)
{
    // A thread A with child B, followed by C, comes out as A, B, C.
    for (const InboxThread& thread : threads) {
        flat.append(thread);
        appendFlattened(flat, thread.children);
    }
}

std::optional<QString> cleanedUnlessEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(cleanedAndCut(text));
}

}  // namespace

bool isAgentThreadID(const QString& thread)
{
    // A view into the argument, so nothing is copied; it must not outlive the string.
    const QStringView id = thread.startsWith(u"z5:"_s) ? QStringView(thread).sliced(3) : QStringView(thread);
    return id.startsWith(u"thread:delegated-task:"_s) || id.startsWith(u"thread:subagent:"_s);
}

bool isAgentCreated(const InboxThread& thread)
{
    return thread.subagent == true || (thread.parent && !thread.parent->isEmpty()) || isAgentThreadID(thread.thread);
}

QList<InboxThread> flattenInbox(const QList<InboxProject>& projects)
{
    QList<InboxThread> flat;
    for (const InboxProject& project : projects)
        appendFlattened(flat, project.threads);
    return flat;
}

SessionCard cardOfInboxThread(const InboxThread& item)
{
    SessionCard card;
    card.origin = item.origin;
    card.thread = item.thread;
    const QString title = cleanedAndCut(item.displayTitle());
    card.name = title;
    card.label = title.isEmpty() ? cleanedAndCut(item.thread) : title;
    card.agent = cleanedUnlessEmpty(item.agent);
    card.machine = cleanedUnlessEmpty(item.machine);
    card.status = cleanedUnlessEmpty(item.status);
    // A time of zero or less counts as unknown.
    card.updatedAt = item.at > 0 ? std::optional(item.at) : std::nullopt;
    card.route = item.z5 == true ? std::optional(u"z5"_s) : std::nullopt;
    card.online = item.online;
    card.readable = item.readable;
    card.pinned = item.pinned;
    return card;
}

std::optional<QString> disambiguator(const InboxThread& item, const QList<InboxThread>& among)
{
    const QString key = item.id();
    const QString title = item.displayTitle();
    QList<const InboxThread*> lookAlikes;
    for (const InboxThread& other : among) {
        // The id check lets the item itself be in the list without becoming its own look-alike.
        if (other.id() != key && canonicallyEqual(other.displayTitle(), title, true))
            lookAlikes.append(&other);
    }
    if (lookAlikes.isEmpty())
        return std::nullopt;
    const QString tail = graphemeSuffix(item.thread, TailLength);
    for (const InboxThread* other : std::as_const(lookAlikes)) {
        // For "thread:a-12345678" and "thread:b-12345678" the tail is "12345678" both times and
        // tells nothing, so the origin and full id are given instead.
        if (canonicallyEqual(graphemeSuffix(other->thread, TailLength), tail))
            return sanitizedDisplayText(item.origin) + u'/' + sanitizedDisplayText(item.thread);
    }
    return sanitizedDisplayText(tail);
}
