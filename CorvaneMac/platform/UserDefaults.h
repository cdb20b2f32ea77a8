#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

class QJsonValue;
class QSettings;

// What a user-defaults key holds: nothing, something that is not a readable value of the asked
// type, or a value. Callers choose their fallback for the first two separately, because an absent
// key and a stored zero or false often mean different things.
template <typename T>
class StoredValue final {
public:
    static StoredValue absent() { return StoredValue(State::Absent, std::nullopt); }
    static StoredValue unreadable() { return StoredValue(State::Unreadable, std::nullopt); }
    static StoredValue valid(T value) { return StoredValue(State::Valid, std::move(value)); }

    bool isAbsent() const { return m_state == State::Absent; }
    bool isUnreadable() const { return m_state == State::Unreadable; }
    bool isValid() const { return m_state == State::Valid; }

    // Only for a valid value.
    const T& value() const
    {
        Q_ASSERT(isValid());
        return *m_value;
    }
    T valueOr(T fallback) const { return isValid() ? *m_value : std::move(fallback); }

private:
    enum class State { Absent, Unreadable, Valid };
    StoredValue(State state, std::optional<T> value) : m_state(state), m_value(std::move(value)) {}

    State m_state;
    std::optional<T> m_value;
};

// The application's typed user defaults, kept in an INI file. Keys are used exactly as written
// ("cv.mac.window.topLeft", "mac.voiceName.v2"): a slash or backslash in a key never makes a group.
// Each value is stored as one JSON text (true, 70, 2.5, "#A1B2C3", [120,800], {"name":"Mirel"}),
// so that a flag, a number, a text, a list and a dictionary stay apart when read back, as they do
// in a typed store. A date is an ISO 8601 text in UTC with milliseconds. Changes are written to the
// file shortly after they are made (from the event loop), by sync() and when the object goes away.
class UserDefaults final {
public:
    // The standard file, $XDG_CONFIG_HOME/Corvane/CorvaneMac.ini.
    UserDefaults();
    // Another file; tests give each test its own.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static QString standardFilePath();
    QString filePath() const;

    // True when the key holds anything, readable or not.
    bool contains(const QString& key) const;

    StoredValue<bool> boolValue(const QString& key) const;
    // A whole number within the range of int.
    StoredValue<int> intValue(const QString& key) const;
    // A finite number, whole or not.
    StoredValue<double> doubleValue(const QString& key) const;
    StoredValue<QString> stringValue(const QString& key) const;
    StoredValue<QStringList> stringListValue(const QString& key) const;
    // A list whose every element is a finite number, such as a saved point [x, y].
    StoredValue<QList<double>> numberListValue(const QString& key) const;
    // True when the key holds a list, whatever its elements are.
    bool holdsList(const QString& key) const;
    // A dictionary of JSON-like values (texts, numbers, flags, lists, dictionaries).
    StoredValue<QVariantMap> dictionaryValue(const QString& key) const;
    StoredValue<QDateTime> dateTimeValue(const QString& key) const;

    // A number that is not finite cannot be stored as a number: it is written as null and reads
    // back as unreadable.
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, int value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setNumberList(const QString& key, const QList<double>& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    void setDateTime(const QString& key, const QDateTime& value);

    void remove(const QString& key);

    // Writes pending changes and picks up changes made by others; false when the file could not
    // be written or read.
    bool sync();

private:
    // None when the key is absent; an undefined value when it holds no JSON text.
    std::optional<QJsonValue> storedJson(const QString& key) const;
    void storeJson(const QString& key, const QJsonValue& value);
    template <typename T, typename Convert>
    StoredValue<T> read(const QString& key, Convert convert) const;

    std::unique_ptr<QSettings> m_settings;
};
