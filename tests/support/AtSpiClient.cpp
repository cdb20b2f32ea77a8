/*
 * Talks to applications over the accessibility bus: it finds or starts that bus, opens a
 * connection of its own, and turns D-Bus replies into plain values and node trees. The methods
 * look the connection up by m_connectionName, so the constructor must have opened it first. Single
 * questions go through the blocking call(), while tree() and the event collector send theirs
 * asynchronously. Waits poll by repeating a read through spinReading(). Events arrive only after
 * listen() and while the event loop runs, and gather in the collector until cleared.
 */
#include "support/AtSpiClient.h"

#include "support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Found by argument-dependent lookup from QtDBus's templates, so outside any namespace.
QDBusArgument& operator<<(QDBusArgument& out, const AtSpiObject& object)
{
    // The wire form is the structure (so): the path must go out as an object path, not as a second
    // string.
    out.beginStructure();
    out << object.service << QDBusObjectPath(object.path);
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, AtSpiObject& object)
{
    // The path has the D-Bus type of an object path, so it is read into that type first and stored
    // as a string after.
    QDBusObjectPath path;
    in.beginStructure();
    in >> object.service >> path;
    in.endStructure();
    object.path = path.path();
    return in;
}

namespace {

const QString BusLauncher = u"/usr/libexec/at-spi-bus-launcher"_s;
const QString AccessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString RootPath = u"/org/a11y/atspi/accessible/root"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString ObjectEventInterface = u"org.a11y.atspi.Event.Object"_s;
const QString RegistryName = u"org.a11y.atspi.Registry"_s;
// Built from RegistryName, so it must stay below it: objects at namespace scope in one file are
// constructed in the order of their definitions.
const AtSpiObject Registry{RegistryName, u"/org/a11y/atspi/registry"_s};
// In milliseconds, for each call on its own and not for a method that makes several.
constexpr int CallTimeout = 5000;
constexpr auto LauncherWait = 10s;
// How often a wait reads the whole tree again: each read is many calls into the application.
constexpr auto TreeReadInterval = 150ms;

// The accessibility bus's address as the session's launcher gives it, activating it when the
// session bus can; empty when none answers.
QString accessibilityBusAddress()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                                      u"GetAddress"_s);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, CallTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

// The states come as 32-bit words, the low one first: showing, number 25, is bit 25 of word 0, and
// a state 35 would be bit 3 of word 1. Each word is widened to 64 bits before the shift, so moving
// word 1 up by 32 loses nothing. A failed reply gives no states at all.
std::bitset<64> statesOf(const QDBusMessage& reply)
{
    std::bitset<64> states;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return states;
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    for (qsizetype word = 0; word < words.size() && word < 2; ++word)
        states |= std::bitset<64>(words.at(word)) << (32 * word);
    return states;
}

// Takes both shapes of answer: a bare string, as from GetRoleName, and a string inside a variant,
// as from the Properties Get. A failed call gives an empty string, which the caller can't tell
// from an object whose name is empty.
QString stringOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().constFirst();
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant().toString() : value.toString();
}

// A failed reply gives the role number 0, which equals none of the enumerators. Numbers without an
// enumerator are kept as they come.
AtSpiRole roleOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return static_cast<AtSpiRole>(reply.arguments().constFirst().toUInt());
}

// Each element is read by the operator>> above. An error reads as an object without children.
QList<AtSpiObject> objectsOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<AtSpiObject>>(reply.arguments().constFirst());
}

// The event's type as listeners name it: the signal StateChanged with the detail "showing" is
// "object:state-changed:showing".
QString eventType(const QString& member, const QString& detail)
{
    QString type = u"object:"_s;
    for (qsizetype at = 0; at < member.size(); ++at) {
        // The first letter gets no hyphen: PropertyChange with the detail "accessible-name"
        // becomes "object:property-change:accessible-name".
        if (at > 0 && member.at(at).isUpper())
            type += u'-';
        type += member.at(at).toLower();
    }
    return detail.isEmpty() ? type : type + u':' + detail;
}

// Spins the event loop until `read` finds what it looks for, calling it at most once a while.
void spinReading(const std::function<bool()>& read, std::chrono::milliseconds limit)
{
    QElapsedTimer sinceRead;
    spinUntil(
        [&] {
            // The timer is invalid until the first read, so that one happens at once; a poll 100
            // ms later returns false without reading.
            if (sinceRead.isValid() && sinceRead.elapsed() < TreeReadInterval.count())
                return false;
            // Started before the read, so the interval counts from one read's start to the next:
            // after a read of 200 ms the next poll may read again straight away.
            sinceRead.start();
            return read();
        },
        limit);
}

// Removes, below `node`, every object that is not on screen.
void keepShowing(AtSpiNode& node)
{
    // Dropping a child drops its subtree, so only the children that stay are visited. The node
    // passed in is not tested itself, which keeps the root of a tree whatever its state.
    node.children.removeIf([](const AtSpiNode& child) { return !child.has(AtSpiState::showing); });
    for (AtSpiNode& child : node.children)
        keepShowing(child);
}

}  // namespace

// The result points into this tree, so it is good only while the tree lives and its children lists
// stay unchanged.
const AtSpiNode* AtSpiNode::find(const std::function<bool(const AtSpiNode&)>& match) const
{
    if (match(*this))
        return this;
    for (const AtSpiNode& child : children) {
        if (const AtSpiNode* found = child.find(match))
            return found;
    }
    return nullptr;
}

const AtSpiNode* AtSpiNode::find(const QString& role, const QString& name) const
{
    // Both must match exactly, case included, and the role is the name the application gives, not
    // a role number.
    return find([&](const AtSpiNode& node) { return node.role == role && node.name == name; });
}

QList<const AtSpiNode*> AtSpiNode::findAll(const std::function<bool(const AtSpiNode&)>& match) const
{
    QList<const AtSpiNode*> found;
    if (match(*this))
        found.append(this);
    // Parents come before their children, and siblings keep their order. The pointers are bound to
    // this tree's life, as with find().
    for (const AtSpiNode& child : children)
        found.append(child.findAll(match));
    return found;
}

QString AtSpiNode::outline(int depth) const
{
    // Two spaces for each level: a button two levels down prints as four spaces, its role and its
    // quoted name, then its description in brackets if it has one.
    QString lines = QString(depth * 2, u' ') + role + u" \""_s + name + u'"';
    if (!description.isEmpty())
        lines += u" ("_s + description + u')';
    lines += u'\n';
    for (const AtSpiNode& child : children)
        lines += child.outline(depth + 1);
    return lines;
}

// Collects the object events of the types listened to. What their sources are is asked without
// blocking, so that a source in the test's own process can answer.
class AtSpiClient::EventCollector final : public QObject {
    Q_OBJECT

public:
    // Takes the name and not a connection, because the client creates the collector before it
    // connects.
    explicit EventCollector(QString connectionName)
        : m_connectionName(std::move(connectionName))
    {
    }

    // Prefixes of event types; onObjectEvent() drops an event that starts with none of them.
    QStringList types;
    QList<AtSpiEvent> events;

public Q_SLOTS:
    void onObjectEvent(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        // The detail text and the number after it are both needed below.
        if (arguments.size() < 2)
            return;
        AtSpiEvent event;
        event.type = eventType(message.member(), arguments.at(0).toString());
        // Compared as a prefix, so listening to "object:state-changed" also takes
        // "object:state-changed:showing".
        if (!std::any_of(types.cbegin(), types.cend(),
                         [&](const QString& type) { return event.type.startsWith(type); }))
            return;
        event.detail1 = arguments.at(1).toInt();
        // For a signal, service() is the sender's bus name, so the questions below go back to the
        // application that sent it.
        event.source = {message.service(), message.path()};
        const QDBusConnection bus(m_connectionName);
        const auto ask = [&](const QString& interface, const QString& method, const QVariantList& values) {
            QDBusMessage call = QDBusMessage::createMethodCall(event.source.service, event.source.path, interface, method);
            call.setArguments(values);
            return bus.asyncCall(call, CallTimeout);
        };
        // Both questions are sent before either answer is in. The slot then returns, and the event
        // is stored only once the two replies have arrived.
        const QDBusPendingCall role = ask(AccessibleInterface, u"GetRole"_s, {});
        const QDBusPendingCall name = ask(PropertiesInterface, u"Get"_s, {AccessibleInterface, u"Name"_s});
        // Shared by the two handlers so that the event is added once. If the role arrives first,
        // its handler finds the name unfinished and returns, and the name's handler adds the
        // event. If both replies are in when the first handler runs, that one adds it and the
        // second stops at this flag.
        const auto collected = std::make_shared<bool>(false);
        for (const QDBusPendingCall& call : {role, name}) {
            auto* watcher = new QDBusPendingCallWatcher(call, this);
            // Captures by value, since the slot's locals are gone when a reply arrives. The
            // collector is both the watcher's parent and the handler's context, so no handler runs
            // after it is destroyed.
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this] {
                watcher->deleteLater();
                if (*collected || !role.isFinished() || !name.isFinished())
                    return;
                *collected = true;
                // Events are therefore listed in the order their answers complete, which can
                // differ from the order they were sent. A failed answer still adds the event, with
                // role 0 or an empty name.
                events.append({event.type, event.detail1, event.source, roleOf(role.reply()), stringOf(name.reply())});
            });
        }
    }

private:
    QString m_connectionName;
};

// Tries the running bus first and the launcher second. Failure doesn't throw: it leaves a text in
// m_problem, which isConnected() checks, so a test should ask that before anything else.
AtSpiClient::AtSpiClient()
{
    static std::atomic<int> made = 0;
    // QtDBus keeps connections by name in the whole process, so the counter gives each client its
    // own: "corvane-atspi-1", then "corvane-atspi-2".
    m_connectionName = u"corvane-atspi-%1"_s.arg(++made);
    qDBusRegisterMetaType<AtSpiObject>();
    qDBusRegisterMetaType<QList<AtSpiObject>>();
    m_collector = std::make_unique<EventCollector>(m_connectionName);
    if (!QDBusConnection::sessionBus().isConnected()) {
        m_problem = u"no session bus"_s;
        return;
    }
    QString address = accessibilityBusAddress();
    if (address.isEmpty() && QFile::exists(BusLauncher)) {
        m_launcher = std::make_unique<QProcess>();
        m_launcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher->start(BusLauncher, {u"--launch-immediately"_s});
        // The launcher needs time to take its place on the session bus, so the address is asked
        // for again and again. Each answer is assigned to the outer variable, which the check
        // below reads.
        spinUntil([&] { return !(address = accessibilityBusAddress()).isEmpty(); }, LauncherWait);
    }
    if (address.isEmpty()) {
        m_problem = u"the session has no accessibility bus, and "_s + BusLauncher + u" did not start one"_s;
        return;
    }
    // The local handle may go out of scope: QtDBus holds the connection under its name until
    // disconnectFromBus().
    const QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected())
        m_problem = u"could not connect to the accessibility bus at "_s + address + u": "_s + bus.lastError().message();
}

// The order matters: the collector goes while its connection is still there, and the launcher is
// stopped last, after this client has left the bus.
AtSpiClient::~AtSpiClient()
{
    if (m_saidScreenReader)
        setScreenReaderEnabled(false);
    m_collector.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_launcher) {
        m_launcher->terminate();
        // Gives the launcher five seconds to end by itself before it is killed; the last wait lets
        // a killed process be collected before the QProcess is destroyed.
        if (!m_launcher->waitForFinished(5000))
            m_launcher->kill();
        m_launcher->waitForFinished(5000);
    }
}

bool AtSpiClient::isConnected() const
{
    // The first part tells whether setup worked, the second whether the connection still stands
    // now.
    return m_problem.isEmpty() && QDBusConnection(m_connectionName).isConnected();
}

// Only changes the given environment, so it has to be called before the process is started with
// it.
void AtSpiClient::publishTree(QProcessEnvironment& environment)
{
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    environment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
}

AtSpiObject AtSpiClient::application(qint64 pid) const
{
    const QDBusConnection bus(m_connectionName);
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    for (const QString& service : names.value()) {
        // Unique names start with a colon, such as ":1.42". Well-known names are skipped, as they
        // only stand for a connection that is listed under its unique name too.
        if (!service.startsWith(u':'))
            continue;
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (!owner.isValid() || qint64(owner.value()) != pid)
            continue;
        const AtSpiObject root{service, RootPath};
        // One process can hold several connections to the bus, so the pid alone doesn't settle it:
        // the one whose root object answers is taken.
        if (call(root, AccessibleInterface, u"GetRoleName"_s).type() == QDBusMessage::ReplyMessage)
            return root;
    }
    return {};
}

// Repeats application() until it finds something; when the time runs out, the last result, a null
// object, is returned.
AtSpiObject AtSpiClient::waitForApplication(qint64 pid, std::chrono::milliseconds limit) const
{
    AtSpiObject found;
    spinReading(
        [&] {
            found = application(pid);
            return !found.isNull();
        },
        limit);
    return found;
}

AtSpiNode AtSpiClient::tree(const AtSpiObject& root, bool showingOnly) const
{
    // Read a level at a time, every call of a level sent before any answer is awaited: the
    // application answers them in one go instead of one round trip each.
    struct Reading {
        AtSpiNode* node;
        // Kept in the order they are sent, since the replies are picked by index: name,
        // description, role name, states, children.
        QList<QDBusPendingCall> calls;
    };
    const QDBusConnection bus(m_connectionName);
    const auto ask = [&](const AtSpiObject& object, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
        message.setArguments(arguments);
        return bus.asyncCall(message, CallTimeout);
    };
    AtSpiNode top;
    top.object = root;
    QList<AtSpiNode*> level{&top};
    // Each round handles one depth of the tree. A root with three childless children takes two
    // rounds: 5 calls for the root, then 15 for the children.
    while (!level.isEmpty()) {
        QList<Reading> readings;
        for (AtSpiNode* node : level) {
            const AtSpiObject& object = node->object;
            readings.append({node,
                             {ask(object, PropertiesInterface, u"Get"_s, {AccessibleInterface, u"Name"_s}),
                              ask(object, PropertiesInterface, u"Get"_s, {AccessibleInterface, u"Description"_s}),
                              ask(object, AccessibleInterface, u"GetRoleName"_s),
                              ask(object, AccessibleInterface, u"GetState"_s),
                              ask(object, AccessibleInterface, u"GetChildren"_s)}});
        }
        QList<AtSpiNode*> next;
        for (Reading& reading : readings) {
            // Waits for a level's replies in turn; those that came in meanwhile return at once, so
            // the wait is about that of the slowest.
            for (QDBusPendingCall& pending : reading.calls)
                pending.waitForFinished();
            AtSpiNode& node = *reading.node;
            node.name = stringOf(reading.calls.at(0).reply());
            node.description = stringOf(reading.calls.at(1).reply());
            node.role = stringOf(reading.calls.at(2).reply());
            node.states = statesOf(reading.calls.at(3).reply());
            // Nothing below a hidden object is asked for, which saves its calls. The root is
            // exempt, so its children are read even if it doesn't report itself as showing. The
            // hidden object stays in its parent's list until keepShowing() removes it.
            if (showingOnly && &node != &top && !node.has(AtSpiState::showing))
                continue;
            // Only the address is known at this point; the next round fills in the other fields.
            for (const AtSpiObject& child : objectsOf(reading.calls.at(4).reply()))
                node.children.append(AtSpiNode{child, {}, {}, {}, {}, {}});
        }
        // Only now are the children lists final, so pointers into them stay good.
        for (AtSpiNode* node : level) {
            for (AtSpiNode& child : node->children)
                next.append(&child);
        }
        level = next;
    }
    // Left until all levels are read, because removing children earlier would move nodes that the
    // level lists point to.
    if (showingOnly)
        keepShowing(top);
    return top;
}

std::optional<AtSpiNode> AtSpiClient::waitFor(const AtSpiObject& root,
                                              const std::function<bool(const AtSpiNode&)>& match,
                                              std::chrono::milliseconds limit) const
{
    std::optional<AtSpiNode> found;
    spinReading(
        [&] {
            // Reads with showingOnly at its default, so an object that is off screen is never
            // matched, except the root.
            const AtSpiNode now = tree(root);
            // The match is copied with its subtree, because the tree it points into ends with this
            // read.
            if (const AtSpiNode* node = now.find(match))
                found = *node;
            return found.has_value();
        },
        limit);
    return found;
}

// Blocks until the reply or the timeout. Failure comes back as a message of another type than
// ReplyMessage, which is why callers test the type before they read arguments.
QDBusMessage AtSpiClient::call(const AtSpiObject& object, const QString& interface, const QString& method,
                               const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection(m_connectionName).call(message, QDBus::Block, CallTimeout);
}

// Get answers with a variant, which is unwrapped here. On failure the result is an invalid
// QVariant, which the callers' conversions turn into an empty string or 0.
QVariant AtSpiClient::property(const AtSpiObject& object, const QString& interface, const QString& name) const
{
    const QDBusMessage reply = call(object, PropertiesInterface, u"Get"_s, {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString AtSpiClient::name(const AtSpiObject& object) const
{
    return property(object, AccessibleInterface, u"Name"_s).toString();
}

QString AtSpiClient::roleName(const AtSpiObject& object) const
{
    return stringOf(call(object, AccessibleInterface, u"GetRoleName"_s));
}

QString AtSpiClient::text(const AtSpiObject& object) const
{
    const QString interface = u"org.a11y.atspi.Text"_s;
    // GetText wants a range, so the length is asked first: five characters give the range 0 to 5.
    // If the count can't be read, the range is 0 to 0.
    const int length = property(object, interface, u"CharacterCount"_s).toInt();
    return stringOf(call(object, interface, u"GetText"_s, {0, length}));
}

bool AtSpiClient::setText(const AtSpiObject& object, const QString& text) const
{
    // An answer alone isn't success: the object also has to return true.
    const QDBusMessage reply = call(object, u"org.a11y.atspi.EditableText"_s, u"SetTextContents"_s, {text});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

QStringList AtSpiClient::actions(const AtSpiObject& object) const
{
    const QDBusMessage reply = call(object, u"org.a11y.atspi.Action"_s, u"GetActions"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // a(sss): the name, description and key binding of each action.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString name;
        QString description;
        QString keys;
        list.beginStructure();
        // All three strings have to be read, in this order, to reach the end of the structure,
        // though only the name is kept.
        list >> name >> description >> keys;
        list.endStructure();
        names.append(name);
    }
    list.endArray();
    return names;
}

bool AtSpiClient::act(const AtSpiObject& object, const QString& action) const
{
    // DoAction takes a position, not a name: with the actions "Press" and "SetFocus", asking for
    // "SetFocus" sends 1. Where a name occurs twice, the first is done. An unknown name returns
    // false without a call.
    const qsizetype index = actions(object).indexOf(action);
    if (index < 0)
        return false;
    const QDBusMessage reply = call(object, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {int(index)});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

bool AtSpiClient::grabFocus(const AtSpiObject& object) const
{
    const QDBusMessage reply = call(object, u"org.a11y.atspi.Component"_s, u"GrabFocus"_s);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

double AtSpiClient::value(const AtSpiObject& object) const
{
    // A failed read gives 0, the same as a real value of 0.
    return property(object, u"org.a11y.atspi.Value"_s, u"CurrentValue"_s).toDouble();
}

bool AtSpiClient::setValue(const AtSpiObject& object, double value) const
{
    // Set takes its value as a D-Bus variant, so the double must be wrapped; a bare one would go
    // out with another signature.
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = call(object, PropertiesInterface, u"Set"_s,
                                    {u"org.a11y.atspi.Value"_s, u"CurrentValue"_s, wrapped});
    // Set returns no arguments, so a reply that is no error is all there is to test. Read value()
    // back to learn what the object now holds.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QRect AtSpiClient::extents(const AtSpiObject& object) const
{
    // Unsigned because the argument's D-Bus type is; a plain int would change the call's
    // signature.
    constexpr uint ScreenCoordinates = 0;
    const QDBusMessage reply = call(object, u"org.a11y.atspi.Component"_s, u"GetExtents"_s, {ScreenCoordinates});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

bool AtSpiClient::listen(const QString& type)
{
    QDBusConnection bus(m_connectionName);
    // The signal is connected once, with the first type, for any sender, path and member; later
    // types only widen the collector's filter.
    if (m_collector->types.isEmpty()
        && !bus.connect({}, {}, ObjectEventInterface, {}, m_collector.get(), SLOT(onObjectEvent(QDBusMessage))))
        return false;
    // Added before the registry is told, so that no event sent right after registration is
    // filtered out.
    m_collector->types.append(type);
    // The registry tells the applications; it forgets the listener when this connection ends.
    return call(Registry, RegistryName, u"RegisterEvent"_s, {type, QStringList(), QString()}).type()
        == QDBusMessage::ReplyMessage;
}

const QList<AtSpiEvent>& AtSpiClient::events() const
{
    // This is the live list: it can grow whenever the event loop runs, so copy what must outlast a
    // wait.
    return m_collector->events;
}

void AtSpiClient::clearEvents()
{
    m_collector->events.clear();
}

bool AtSpiClient::setScreenReaderEnabled(bool enabled)
{
    // Goes to the session bus, where the status is kept, so it doesn't depend on the connection to
    // the accessibility bus.
    QDBusMessage set = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, PropertiesInterface, u"Set"_s);
    set.setArguments({u"org.a11y.Status"_s, u"ScreenReaderEnabled"_s, QVariant::fromValue(QDBusVariant(enabled))});
    const bool took = QDBusConnection::sessionBus().call(set, QDBus::Block, CallTimeout).type() == QDBusMessage::ReplyMessage;
    // Once set, the flag stays: after true and then false it is still set, and the destructor says
    // false once more. A request that failed doesn't set it.
    m_saidScreenReader = m_saidScreenReader || (took && enabled);
    return took;
}

#include "AtSpiClient.moc"
