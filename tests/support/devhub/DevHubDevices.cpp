/*
 * Plays the hub's output devices: a fixed list, the current speaker, the mute flag, recent lines
 * and who is speaking. Authorised requests read or change these members, and changes go out to
 * clients as pushed events, mostly as the whole state. Skipping is only signalled, and speech
 * reports back through addLine and setSpeaking.
 */
#include "support/devhub/DevHubDevices.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QJsonObject device(const QString& id, const QString& name, const QString& platform, const QString& form, bool online)
{
    QJsonObject device{{u"id"_s, id}, {u"name"_s, name}, {u"platform"_s, platform}, {u"form"_s, form}, {u"online"_s, online}};
    // Only an offline device has a last_seen, set two hours before the object is built.
    if (!online) {
        const QDateTime seen = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
        device.insert(u"last_seen"_s, seen.toString(Qt::ISODate));
    }
    return device;
}

// A body that is not a JSON object gives an empty one, so its fields read as undefined and the
// handlers' own checks refuse it.
QJsonObject bodyOf(const HubRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

}  // namespace

// m_speaker starts from m_you because thisComputer has been moved from by then; m_you must
// therefore be declared before it.
DevHubDevices::DevHubDevices(TestHub& hub, QString thisComputer, Authorised authorised, StateExtension extension)
    : m_hub(hub)
    , m_you(std::move(thisComputer))
    , m_extension(std::move(extension))
    , m_speaker(m_you)
{
    // The two devices named "Den" differ by id, so a client has to tell them apart by more than
    // the name.
    m_devices = {device(m_you, u"This Computer"_s, u"linux"_s, u"desktop"_s, true),
                 device(u"phone"_s, u"Pixel"_s, u"android"_s, u"phone"_s, true),
                 device(u"travel-laptop"_s, u"Travel Laptop"_s, u"windows"_s, u"laptop"_s, false),
                 device(u"den-tablet"_s, u"Den"_s, u"ipados"_s, u"tablet"_s, true),
                 device(u"den-speaker"_s, u"Den"_s, u"linux"_s, u"server"_s, true)};
    hub.on("GET", u"/v1/state"_s).when(authorised).answer([this](const HubRequest&) { return HubReply::json(state()); });
    hub.on("POST", u"/v1/speaker"_s).when(authorised).answer([this](const HubRequest& r) { return switchSpeaker(r); });
    hub.on("POST", u"/v1/mute"_s).when(authorised).answer([this](const HubRequest& r) { return mute(r); });
    hub.on("POST", u"/v1/skip"_s).when(authorised).answer([this](const HubRequest&) { return skip(); });
}

QJsonObject DevHubDevices::state() const
{
    QJsonObject state{{u"speaker"_s, m_speaker}, {u"muted"_s, m_muted},     {u"devices"_s, m_devices},
                      {u"you"_s, m_you},         {u"recent"_s, m_recent},   {u"speaking"_s, m_lease},
                      {u"language"_s, u"en"_s},  {u"delivery_receipts"_s, true}};
    // The extension runs last and receives the finished object, so it can add fields or replace
    // them.
    return m_extension ? m_extension(std::move(state)) : state;
}

void DevHubDevices::addLine(const QJsonObject& line)
{
    // Newest first, so trimming at the end drops the oldest lines.
    m_recent.prepend(line);
    while (m_recent.size() > RecentLimit)
        m_recent.removeLast();
    push("line", line);
}

void DevHubDevices::setSpeaking(bool active, double until)
{
    m_lease = {{u"active"_s, active}, {u"until"_s, until}};
    publishState();
}

void DevHubDevices::publishState()
{
    push("state", state());
}

HubReply DevHubDevices::switchSpeaker(const HubRequest& request)
{
    const QString id = bodyOf(request).value(u"id"_s).toString();
    const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                   [&id](const QJsonValue& device) { return device[u"id"_s].toString() == id; });
    if (!known)
        return HubReply::error(404, u"unknown_device"_s, u"no such device"_s);
    // The hub answers once the new speaker took over, which takes a moment.
    QJsonObject switched = state();
    // The reply is built now and names the new speaker, while m_speaker keeps the old one until
    // the timer fires; a state read in between still shows the old one.
    switched.insert(u"speaker"_s, id);
    // With this as context, the timer does nothing once the object is gone.
    QTimer::singleShot(SwitchTakes, this, [this, id] {
        m_speaker = id;
        m_hub.releaseHeld([](const HubRequest& held) { return held.path == u"/v1/speaker"_s; });
        publishState();
    });
    return std::move(HubReply::json(switched).held());
}

HubReply DevHubDevices::mute(const HubRequest& request)
{
    const QJsonValue muted = bodyOf(request).value(u"muted"_s);
    // A missing value or a string such as "true" is refused rather than read as false.
    if (!muted.isBool())
        return HubReply::error(400, u"bad_request"_s, u"muted must be true or false"_s);
    // Set before the signal, so a state published by a directly connected slot already shows the
    // hub as muted.
    m_muted = muted.toBool();
    if (m_muted)
        Q_EMIT skipRequested();  // a muted hub stops the line it speaks
    publishState();
    return HubReply::json(state());
}

HubReply DevHubDevices::skip()
{
    // Answers ok whether or not a line is being spoken.
    Q_EMIT skipRequested();
    return HubReply::json(QJsonObject{{u"ok"_s, true}});
}

void DevHubDevices::push(const char* type, const QJsonObject& data)
{
    // Compact JSON has no line breaks, which would cut the data field short; the blank line ends
    // the event.
    m_hub.pushEvent("event: " + QByteArray(type) + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n");
}
