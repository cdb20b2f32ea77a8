#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <bitset>
#include <chrono>
#include <functional>
#include <memory>

// An object on the accessibility bus: the bus name of its application and its object path.
struct AtSpiObject {
    QString service;
    QString path;

    bool isNull() const { return service.isEmpty() || path.isEmpty(); }
    friend bool operator==(const AtSpiObject&, const AtSpiObject&) = default;
};
Q_DECLARE_METATYPE(AtSpiObject)

// The states an object reports, by the protocol's state numbers.
enum class AtSpiState {
    active = 1,
    checked = 4,
    editable = 7,
    enabled = 8,
    focusable = 11,
    focused = 12,
    multiLine = 17,
    selected = 23,
    sensitive = 24,
    showing = 25,
    visible = 30,
};

// Roles by the protocol's role numbers, which screen readers go by: the names applications give
// them differ (Qt names the alert role "alert message").
enum class AtSpiRole {
    alert = 2,
};

// One object as read at one moment, with the objects below it.
struct AtSpiNode {
    AtSpiObject object;
    QString name;
    QString description;
    QString role;  // the role's name, such as "push button", "label" or "page tab"
    std::bitset<64> states;
    QList<AtSpiNode> children;

    bool has(AtSpiState state) const { return states.test(static_cast<std::size_t>(state)); }
    // The first object, depth first and this one included, that satisfies `match`; null when none.
    const AtSpiNode* find(const std::function<bool(const AtSpiNode&)>& match) const;
    const AtSpiNode* find(const QString& role, const QString& name) const;
    // Every object that satisfies `match`, depth first, this one included.
    QList<const AtSpiNode*> findAll(const std::function<bool(const AtSpiNode&)>& match) const;
    // The tree as indented lines of role and name, for a failing test to print.
    QString outline(int depth = 0) const;
};

// An event an application sent on the accessibility bus, with what its source said of itself when
// the event came, as a screen reader hears of an alert.
struct AtSpiEvent {
    QString type;  // as listeners name it, such as "object:state-changed:showing"
    int detail1 = 0;  // for a state change, 1 when the state was gained
    AtSpiObject source;
    AtSpiRole role{};
    QString name;
};

// A small screen-reader-side client of the session's accessibility bus (AT-SPI over D-Bus), for
// tests that use an application as a screen reader user does: find its objects by role and name,
// read and type text, and act on them. Reads block the calling thread for at most a few seconds
// each: never read the tree of the test's own process with it.
class AtSpiClient {
public:
    // Connects to the accessibility bus of the session bus, starting its launcher when the session
    // has none running.
    AtSpiClient();
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient&) = delete;
    AtSpiClient& operator=(const AtSpiClient&) = delete;

    bool isConnected() const;
    // Why it is not connected; empty when it is.
    const QString& problem() const { return m_problem; }

    // A Qt application started with this environment publishes its tree on the accessibility bus
    // whether or not a screen reader runs.
    static void publishTree(QProcessEnvironment& environment);

    // The root object of the process's application once it is on the bus; null until then.
    AtSpiObject application(qint64 pid) const;
    AtSpiObject waitForApplication(qint64 pid, std::chrono::milliseconds limit) const;

    // The tree below `root` as it is now. With `showingOnly`, objects that are not on screen are
    // left out with everything below them.
    AtSpiNode tree(const AtSpiObject& root, bool showingOnly = true) const;
    // Reads the tree again and again until `match` finds an object in it, or the time is up.
    std::optional<AtSpiNode> waitFor(const AtSpiObject& root, const std::function<bool(const AtSpiNode&)>& match,
                                     std::chrono::milliseconds limit) const;

    QString name(const AtSpiObject& object) const;
    QString roleName(const AtSpiObject& object) const;
    // The object's whole text through its text interface; empty when it has none.
    QString text(const AtSpiObject& object) const;
    // Replaces the object's text through its editable-text interface; true when it took it.
    bool setText(const AtSpiObject& object, const QString& text) const;
    // The names of the object's actions, such as "Press" or "SetFocus".
    QStringList actions(const AtSpiObject& object) const;
    // Does the action with this name; true when the object did it.
    bool act(const AtSpiObject& object, const QString& action) const;
    bool grabFocus(const AtSpiObject& object) const;
    // The value of a slider, scroll bar or the like through its value interface, and setting it.
    double value(const AtSpiObject& object) const;
    bool setValue(const AtSpiObject& object, double value) const;
    // Where the object is on the screen, for a reader that clicks it as its user would; empty when
    // it does not say.
    QRect extents(const AtSpiObject& object) const;

    // Asks the applications on the bus to send events of this type and those below it, such as
    // "object:state-changed:showing", as a screen reader does, and collects those that come from
    // now on; true when the registry took it. An application started before the call may take a
    // moment to hear of it.
    bool listen(const QString& type);
    // The events of the types listened to, as their sources answered what they are.
    const QList<AtSpiEvent>& events() const;
    void clearEvents();

    // Says on the session bus whether a screen reader runs, as the desktop does when one starts
    // or ends; true when the bus took it. The client says none runs when it ends.
    bool setScreenReaderEnabled(bool enabled);

private:
    class EventCollector;

    QDBusMessage call(const AtSpiObject& object, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    QVariant property(const AtSpiObject& object, const QString& interface, const QString& name) const;

    QString m_problem;
    QString m_connectionName;
    std::unique_ptr<QProcess> m_launcher;  // only when the session had no accessibility bus
    std::unique_ptr<EventCollector> m_collector;
    bool m_saidScreenReader = false;
};
