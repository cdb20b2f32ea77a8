#include "hub/Z5Launch.h"

#include "hub/DisplayText.h"
#include "hub/JsonWriter.h"
#include "hub/RecordHash.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

QJsonObject workspace(const Z5StartSelection& selection)
{
    if (!selection.worktree)
        return JsonWriter().put("type", u"root"_s).object();
    JsonWriter out;
    out.put("type", u"worktree"_s).put("baseRef", selection.baseRef);
    if (!selection.branch.isEmpty())
        out.put("branch", selection.branch);
    return out.object();
}

// QMap iterates its keys in ascending order, which is the order the hub expects.
QJsonArray optionList(const QMap<QString, Z5Value>& options)
{
    QJsonArray list;
    for (auto option = options.cbegin(); option != options.cend(); ++option)
        list.append(JsonWriter().put("id", option.key()).put("value", option.value().encode()).object());
    return list;
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::optional<bool> confirmation(bool confirmed)
{
    return confirmed ? std::optional(true) : std::nullopt;
}

} // namespace

QJsonObject Z5Launch::requestBody(bool confirmed) const
{
    JsonWriter out;
    out.put("origin", origin).put("project", project).put("instance", instance).put("model", model);
    out.put("message", legacy ? sanitizedDisplayLines(message) : sanitizedDisplayText(message));
    if (!cli && !legacy) {
        out.putIfPresent("catalogRev", rev).put("workspace", workspace(selection));
        if (!selection.runtimeMode.isEmpty())
            out.put("runtimeMode", selection.runtimeMode);
        out.put("options", optionList(selection.options));
    }
    return out.putIfPresent("confirmed", confirmation(confirmed)).object();
}

size_t qHash(const Z5Target& target, size_t seed)
{
    return hashFields(seed, target.origin, target.thread);
}

QJsonObject Z5Action::requestBody(bool confirmed) const
{
    JsonWriter out;
    out.put("origin", target.origin).put("thread", target.thread).put("action", action);
    if (text)
        out.put("text", sanitizedDisplayText(*text));
    out.putIfPresent("requestId", requestId);
    if (answers) {
        QJsonObject chosen;
        for (auto answer = answers->cbegin(); answer != answers->cend(); ++answer)
            chosen.insert(answer.key(), QJsonArray::fromStringList(answer.value()));
        out.put("answers", chosen);
    }
    return out.putIfPresent("revision", nonEmpty(revision))
        .putIfPresent("attempt", nonEmpty(attempt))
        .putIfPresent("confirmed", confirmation(confirmed))
        .object();
}
