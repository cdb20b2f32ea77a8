#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <vector>

class JsonTape;

// One value of a JsonTape, read in place: nothing is decoded until asked for. A default value is
// undefined, as a member an object does not hold. Reads the same as the QJsonValue that
// QJsonDocument::fromJson gives for the same bytes.
class JsonTapeValue {
public:
    JsonTapeValue() = default;

    bool isUndefined() const { return !m_tape; }
    bool isNull() const;
    bool isBool() const;
    bool isDouble() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;

    bool toBool() const;
    double toDouble() const;
    qint64 toInteger(qint64 fallback) const;
    QString toString() const;

    // The value built as Qt's tree, for the few readers that want one.
    QJsonValue toJsonValue() const;
    QJsonObject toObject() const { return toJsonValue().toObject(); }

    // The object's member under `key`; the last one when the key repeats, as Qt's parse keeps.
    JsonTapeValue member(QLatin1StringView key) const;

    // The elements of an array (none for any other value), in order.
    qsizetype size() const;
    template<class Each>
    void forEachElement(Each each) const;

private:
    friend class JsonTape;
    JsonTapeValue(const JsonTape* tape, qsizetype index)
        : m_tape(tape)
        , m_index(index)
    {
    }

    const JsonTape* m_tape = nullptr;
    qsizetype m_index = 0;
};

// A JSON document checked in one pass over its UTF-8 bytes into a flat list of its values, so records
// decode straight from the bytes without building Qt's tree first. It accepts exactly what
// QJsonDocument::fromJson accepts (an object or array at the top, Qt's number, escape and UTF-8
// rules, nesting up to 1024) and its values read as Qt's do.
class JsonTape {
public:
    // None when the bytes are not JSON.
    static std::optional<JsonTape> parse(QByteArray bytes);

    JsonTape(const JsonTape&) = delete;
    JsonTape(JsonTape&&) = default;
    JsonTape& operator=(const JsonTape&) = delete;
    JsonTape& operator=(JsonTape&&) = default;

    JsonTapeValue root() const { return {this, 0}; }

private:
    friend class JsonTapeValue;
    friend class JsonTapeParser;

    enum class Kind : quint8 { null, falseValue, trueValue, integer, real, string, array, object };

    struct Node {
        Kind kind;
        bool escaped = false;  // a string holding escapes
        qint32 count = 0;  // elements of an array, members of an object
        qsizetype start = 0;  // strings: the text between the quotes; containers: from bracket to bracket
        qsizetype size = 0;
        union {
            qint64 integer;
            double real;
            qsizetype next;  // containers: the node after the last one inside
        };
    };

    JsonTape() = default;

    qsizetype nextAfter(qsizetype index) const
    {
        const Node& node = m_nodes[std::size_t(index)];
        return node.kind == Kind::array || node.kind == Kind::object ? node.next : index + 1;
    }
    QString text(const Node& node) const;
    bool keyEquals(const Node& key, QLatin1StringView wanted, bool wantedIsAscii) const;

    QByteArray m_bytes;
    std::vector<Node> m_nodes;
};

template<class Each>
void JsonTapeValue::forEachElement(Each each) const
{
    if (!isArray())
        return;
    const auto& node = m_tape->m_nodes[m_index];
    qsizetype element = m_index + 1;
    for (qsizetype i = 0; i < node.count; ++i) {
        each(JsonTapeValue(m_tape, element), i);
        element = m_tape->nextAfter(element);
    }
}
