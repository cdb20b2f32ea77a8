#include "hub/InboxThread.h"

#include "hub/CleanedText.h"
#include "hub/HubDeadline.h"
#include "hub/QueryEncoding.h"
#include "hub/RecordHash.h"
#include "platform/TextHelpers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

using namespace Qt::StringLiterals;

namespace {

// A time in seconds since 1970 kept only when finite and after 1970.
std::optional<double> positiveTime(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) && *seconds > 0 ? seconds : std::nullopt;
}

// Seconds, or milliseconds when the number is too large to be seconds.
std::optional<QDateTime> dateFromSecondsOrMilliseconds(double number)
{
    if (!std::isfinite(number) || number <= 0)
        return std::nullopt;
    return dateFromHubSeconds(number > 1e11 ? number / 1000 : number);
}

// The whole text read as a C-locale floating-point number, as strtod reads it.
std::optional<double> cLocaleNumber(const QString& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char* end = nullptr;
    const double number = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return number;
}

// The hub's reset time in any of its forms: seconds or milliseconds as a number or as text, or an
// ISO 8601 text. Anything else gives none; it never fails the thread.
std::optional<QDateTime> flexibleTime(const QJsonValue& value)
{
    if (value.isDouble())
        return dateFromSecondsOrMilliseconds(value.toDouble());
    if (!value.isString())
        return std::nullopt;
    const QString text = trimmedWhiteSpace(value.toString());
    if (const auto number = cLocaleNumber(text)) {
        if (const auto date = dateFromSecondsOrMilliseconds(*number))
            return date;
    }
    return parseHubDate(text);
}

} // namespace

InboxThread::PendingRequest InboxThread::PendingRequest::decode(const QJsonValue& json)
{
    const JsonReader in(json, "InboxThread.PendingRequest");
    return {cleanedAndCut(in.required<QString>("kind")), in.tried<bool>("blocking", true),
            in.tried<bool>("user_only", false), positiveTime(in.tried<double>("at"))};
}

InboxThread::ChildRequest InboxThread::ChildRequest::decode(const QJsonValue& json)
{
    const JsonReader in(json, "InboxThread.ChildRequest");
    return {cleanedAndCut(in.required<QString>("kind")), cleanedAndCut(in.tried<QString>("child_id", {})),
            cleanedAndCut(in.tried<QString>("child_title", {})), std::max<qint64>(1, in.tried<qint64>("count", 1))};
}

InboxThread InboxThread::decode(const QJsonValue& json)
{
    const JsonReader in(json, "InboxThread");
    std::optional<qint64> helpers = in.tried<qint64>("helpers_count");
    if (helpers && *helpers < 0)
        helpers = 0;
    return {in.required<QString>("origin"),
            in.required<QString>("thread"),
            in.required<QString>("title"),
            in.required<QString>("project"),
            in.required<QString>("agent"),
            in.required<QString>("machine"),
            in.required<QString>("revision"),
            in.required<QString>("status"),
            in.required<double>("at"),
            in.optional<bool>("online"),
            in.required<bool>("readable"),
            in.required<bool>("pinned"),
            in.required<bool>("settled"),
            in.required<bool>("snoozed"),
            in.required<QList<InboxThread>>("children"),
            in.optional<bool>("z5"),
            in.optional<bool>("subagent"),
            in.optional<QString>("parent"),
            in.tried<PendingRequest>("pending_request"),
            in.tried<ChildRequest>("child_request"),
            positiveTime(in.tried<double>("snoozed_at")),
            positiveTime(in.tried<double>("woke_at")),
            in.tried<bool>("effective_snoozed"),
            in.triedEnum<StatusDetail>("status_detail"),
            flexibleTime(in.value("limit_reset_at")),
            in.tried<bool>("blocked_on_wait"),
            helpers,
            in.tried<bool>("can_message"),
            positiveTime(in.tried<double>("created_at")),
            positiveTime(in.tried<double>("unsettled_at")),
            positiveTime(in.tried<double>("completed_at"))};
}

QString InboxThread::id() const
{
    return origin + QChar(0x1F) + thread;
}

QString InboxThread::displayTitle() const
{
    return cleanedAndCut(!title.isEmpty() ? title : !project.isEmpty() ? project : thread);
}

QString InboxThread::cardsQuery(bool includeRevision) const
{
    QString query = u"origin="_s + requiredQueryValue(origin) + u"&thread="_s + requiredQueryValue(thread);
    if (includeRevision)
        query += u"&revision="_s + requiredQueryValue(revision);
    return query;
}

InboxProject InboxProject::decode(const QJsonValue& json)
{
    const JsonReader in(json, "InboxProject");
    return {in.required<QString>("project"), in.required<QList<InboxThread>>("threads")};
}

QList<InboxProject> InboxProject::decodeList(const QJsonValue& json)
{
    return JsonReader(json, "Inbox").required<QList<InboxProject>>("projects");
}

size_t qHash(const InboxThread::PendingRequest& r, size_t seed)
{
    return hashFields(seed, r.kind, r.blocking, r.userOnly, r.at);
}

size_t qHash(const InboxThread::ChildRequest& r, size_t seed)
{
    return hashFields(seed, r.kind, r.childID, r.childTitle, r.count);
}

size_t qHash(const InboxThread& t, size_t seed)
{
    seed = hashFields(seed, t.origin, t.thread, t.title, t.project, t.agent, t.machine, t.revision, t.status,
                      t.at, t.online, t.readable, t.pinned, t.settled, t.snoozed, t.children, t.z5, t.subagent);
    return hashFields(seed, t.parent, t.pendingRequest, t.childRequest, t.snoozedAt, t.wokeAt,
                      t.effectiveSnoozed, t.statusDetail, t.limitResetAt, t.blockedOnWait, t.helpersCount,
                      t.canMessage, t.createdAt, t.unsettledAt, t.completedAt);
}
