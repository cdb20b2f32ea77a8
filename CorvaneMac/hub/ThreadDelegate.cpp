#include "hub/ThreadDelegate.h"

#include "hub/CleanedText.h"
#include "hub/JsonReader.h"
#include "platform/TextHelpers.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The first of `keys` that holds a non-empty text; absent, null, other types and empty texts are
// passed over.
std::optional<QString> firstUsable(const JsonReader& in, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = in.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

std::optional<QString> identifier(std::optional<QString> text)
{
    return text && isThreadIdentifier(*text) ? text : std::nullopt;
}

} // namespace

ThreadDelegate::RemoteChild ThreadDelegate::RemoteChild::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadDelegate.RemoteChild");
    return {in.required<QString>("environmentId"), in.required<QString>("threadId"), in.optional<QString>("runId"),
            in.optional<QString>("label")};
}

ThreadDelegate ThreadDelegate::decode(const QJsonValue& json)
{
    ThreadDelegate delegate;
    if (json.isString()) {
        delegate.title = cleanedAndCut(json.toString());
        return delegate;
    }
    const JsonReader in(json, "ThreadDelegate");
    delegate.activityID = firstUsable(in, {"id"});
    delegate.thread = identifier(firstUsable(in, {"thread", "thread_id", "threadId"}));
    const std::optional<QString> title = firstUsable(in, {"title", "name", "task", "role"});
    delegate.title = cleanedAndCut(title ? *title : delegate.activityID.value_or(QString()));
    delegate.status = cleanedAndCut(firstUsable(in, {"status", "state"}));
    delegate.origin = identifier(firstUsable(in, {"origin"}));
    delegate.role = cleanedAndCut(firstUsable(in, {"role"}));
    delegate.run = firstUsable(in, {"run"});
    delegate.parent = firstUsable(in, {"parentNode", "parent"});
    delegate.provider = in.tried<QString>("provider");
    delegate.startedAt = in.tried<QString>("startedAt");
    delegate.completedAt = in.tried<QString>("completedAt");
    delegate.updatedAt = in.tried<QString>("updatedAt");
    delegate.delivery = in.tried<QString>("delivery");
    delegate.remoteChild = in.tried<RemoteChild>("remoteChild");
    return delegate;
}

bool isThreadIdentifier(const QString& text)
{
    const CodePoints codePoints(text);
    qsizetype count = 0;
    for (const char32_t c : codePoints) {
        if (++count > 256 || isWhiteSpace(c) || isControlOrFormat(c))
            return false;
    }
    return count > 0;
}
