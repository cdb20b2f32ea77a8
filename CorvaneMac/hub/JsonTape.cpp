#include "hub/JsonTape.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The UTF-8 sequence at `at` (lead byte above ASCII) as a scalar value, stepping past it; none unless
// it is valid: no overlong forms, surrogates or values past U+10FFFF (noncharacters pass).
std::optional<char32_t> multiByteScalar(const char*& at, const char* end)
{
    const auto lead = uchar(*at);
    qsizetype length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if (lead < 0xC2)
        return std::nullopt;
    if (lead < 0xE0)
        length = 2, minimum = 0x80, value = lead & 0x1F;
    else if (lead < 0xF0)
        length = 3, minimum = 0x800, value = lead & 0x0F;
    else if (lead < 0xF5)
        length = 4, minimum = 0x10000, value = lead & 0x07;
    else
        return std::nullopt;
    if (end - at < length)
        return std::nullopt;
    for (qsizetype i = 1; i < length; ++i) {
        const auto continuation = uchar(at[i]);
        if ((continuation & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (continuation & 0x3F);
    }
    if (value < minimum || QChar::isSurrogate(value) || value > QChar::LastValidCodePoint)
        return std::nullopt;
    at += length;
    return value;
}

// A double Qt's parse keeps as an integer: whole and within qint64.
std::optional<qint64> wholeInteger(double number)
{
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (std::trunc(number) != number || number < -limit || number >= limit)
        return std::nullopt;  // also NaN
    return qint64(number);
}

// Compares scalar by scalar (no BOM is dropped, as Qt's key comparison drops none); `utf8` is valid.
bool utf8EqualsLatin1(QByteArrayView utf8, QLatin1StringView latin1)
{
    const char* at = utf8.data();
    const char* end = at + utf8.size();
    for (const char wanted : latin1) {
        if (at == end)
            return false;
        const char32_t scalar = uchar(*at) < 0x80 ? char32_t(uchar(*at++)) : *multiByteScalar(at, end);
        if (scalar != uchar(wanted))
            return false;
    }
    return at == end;
}

} // namespace

// The grammar and its leniencies follow QJsonDocument::fromJson step by step, so a reply reads the
// same whichever way it is decoded: a BOM is skipped only when more than three bytes follow it,
// numbers are converted by QByteArray's own conversions (".5" and "1." pass, "1e400" fails, whole
// doubles become integers so -0.0 reads as 0), an unknown escape stands for its byte, and strings must
// be valid UTF-8 (noncharacters allowed).
class JsonTapeParser {
public:
    explicit JsonTapeParser(JsonTape& tape)
        : m_nodes(tape.m_nodes)
        , m_head(tape.m_bytes.constData())
        , m_at(m_head)
        , m_end(m_head + tape.m_bytes.size())
    {
    }

    bool parseDocument()
    {
        skipByteOrderMark();
        const char token = nextToken();
        if (token == '[' ? !parseArray() : token == '{' ? !parseObject() : true)
            return false;
        eatSpace();
        return m_at == m_end;
    }

private:
    using Kind = JsonTape::Kind;
    static constexpr int nestingLimit = 1024;

    void skipByteOrderMark()
    {
        if (m_end - m_at > 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0)
            m_at += 3;
    }

    // Skips white space; false at the end of the bytes.
    bool eatSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
        return m_at < m_end;
    }

    // The next structural character, consumed; 0 for anything else.
    char nextToken()
    {
        if (!eatSpace())
            return 0;
        const char token = *m_at++;
        switch (token) {
        case '[': case ']': case '{': case '}': case ':': case ',': case '"': return token;
        default: return 0;
        }
    }

    qsizetype push(Kind kind)
    {
        JsonTape::Node node{};
        node.kind = kind;
        m_nodes.push_back(node);
        return qsizetype(m_nodes.size()) - 1;
    }

    // Opens a container whose bracket was just consumed.
    qsizetype open(Kind kind)
    {
        const qsizetype index = push(kind);
        m_nodes[index].start = m_at - 1 - m_head;
        return index;
    }

    void close(qsizetype index, qint32 count)
    {
        JsonTape::Node& node = m_nodes[index];
        node.count = count;
        node.size = m_at - m_head - node.start;
        node.next = qsizetype(m_nodes.size());
        --m_depth;
    }

    bool parseObject()
    {
        if (++m_depth > nestingLimit)
            return false;
        const qsizetype index = open(Kind::object);
        qint32 count = 0;
        char token = nextToken();
        while (token == '"') {
            if (!parseString() || nextToken() != ':' || !eatSpace() || !parseValue())
                return false;
            ++count;
            token = nextToken();
            if (token != ',')
                break;
            token = nextToken();
            if (token == '}')
                return false;
        }
        if (token != '}')
            return false;
        close(index, count);
        return true;
    }

    bool parseArray()
    {
        if (++m_depth > nestingLimit)
            return false;
        const qsizetype index = open(Kind::array);
        qint32 count = 0;
        if (!eatSpace())
            return false;
        if (*m_at == ']') {
            ++m_at;
        } else {
            while (true) {
                if (!eatSpace() || !parseValue())
                    return false;
                ++count;
                const char token = nextToken();
                if (token == ']')
                    break;
                if (token != ',')
                    return false;
            }
        }
        close(index, count);
        return true;
    }

    // A literal whose first letter was just consumed; Qt wants `reserve` bytes left after that letter.
    bool parseLiteral(const char* rest, qsizetype reserve, Kind kind)
    {
        const auto length = qsizetype(std::strlen(rest));
        if (m_end - m_at < reserve || std::memcmp(m_at, rest, length) != 0)
            return false;
        m_at += length;
        push(kind);
        return true;
    }

    // The caller has made sure a byte is left.
    bool parseValue()
    {
        switch (*m_at++) {
        case 'n':
            return parseLiteral("ull", 4, Kind::null);
        case 't':
            return parseLiteral("rue", 4, Kind::trueValue);
        case 'f':
            return parseLiteral("alse", 5, Kind::falseValue);
        case '"':
            return parseString();
        case '[':
            return parseArray();
        case '{':
            return parseObject();
        case ',':
        case ']':
        case '}':
            return false;
        default:
            --m_at;
            return parseNumber();
        }
    }

    void skipDigits(bool* allZero = nullptr)
    {
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
            if (allZero)
                *allZero = *allZero && *m_at == '0';
            ++m_at;
        }
    }

    bool parseNumber()
    {
        const char* start = m_at;
        bool isInteger = true;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else
            skipDigits();
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            skipDigits(&isInteger);
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            isInteger = false;
            ++m_at;
            if (m_at < m_end && (*m_at == '-' || *m_at == '+'))
                ++m_at;
            skipDigits();
        }
        if (m_at >= m_end)
            return false;
        const QByteArray number = QByteArray::fromRawData(start, m_at - start);
        bool ok = false;
        if (isInteger) {
            const qint64 integer = number.toLongLong(&ok);
            if (ok) {
                m_nodes[push(Kind::integer)].integer = integer;
                return true;
            }
        }
        const double real = number.toDouble(&ok);
        if (!ok)
            return false;
        if (const auto whole = wholeInteger(real))
            m_nodes[push(Kind::integer)].integer = *whole;
        else
            m_nodes[push(Kind::real)].real = real;
        return true;
    }

    bool skipEscape()
    {
        ++m_at;
        if (m_at >= m_end)
            return false;
        if (*m_at++ != 'u')
            return true;  // any other byte stands for itself
        if (m_end - m_at < 4)
            return false;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char digit = *m_at;
            if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f') || (digit >= 'A' && digit <= 'F')))
                return false;
        }
        return true;
    }

    // A string whose opening quote was just consumed.
    bool parseString()
    {
        const char* start = m_at;
        bool escaped = false;
        while (m_at < m_end) {
            const auto byte = uchar(*m_at);
            if (byte == '"')
                break;
            if (byte == '\\') {
                escaped = true;
                if (!skipEscape())
                    return false;
            } else if (byte < 0x80) {
                ++m_at;
            } else if (!multiByteScalar(m_at, m_end)) {
                return false;
            }
        }
        const char* contentEnd = m_at;
        if (++m_at >= m_end)
            return false;  // unterminated, or nothing could follow it
        JsonTape::Node& node = m_nodes[push(Kind::string)];
        node.escaped = escaped;
        node.start = start - m_head;
        node.size = contentEnd - start;
        return true;
    }

    std::vector<JsonTape::Node>& m_nodes;
    const char* m_head;
    const char* m_at;
    const char* m_end;
    int m_depth = 0;
};

namespace {

// The text of a string holding escapes, built unit by unit as Qt's parse does (so a leading BOM
// stays, unlike in strings without escapes). The parse has checked the bytes.
QString unescaped(QByteArrayView raw)
{
    QString text;
    text.reserve(raw.size());
    const char* at = raw.data();
    const char* end = at + raw.size();
    while (at < end) {
        const auto byte = uchar(*at++);
        if (byte == '\\') {
            const auto escaped = uchar(*at++);
            switch (escaped) {
            case 'b': text.append(QChar(u'\b')); break;
            case 'f': text.append(QChar(u'\f')); break;
            case 'n': text.append(QChar(u'\n')); break;
            case 'r': text.append(QChar(u'\r')); break;
            case 't': text.append(QChar(u'\t')); break;
            case 'u':
                text.append(QChar(char16_t(QByteArray::fromRawData(at, 4).toUShort(nullptr, 16))));
                at += 4;
                break;
            default: text.append(QChar(char16_t(escaped))); break;
            }
        } else if (byte < 0x80) {
            text.append(QChar(char16_t(byte)));
        } else {
            --at;
            text.append(QChar::fromUcs4(*multiByteScalar(at, end)));  // checked by the parse
        }
    }
    return text;
}

} // namespace

std::optional<JsonTape> JsonTape::parse(QByteArray bytes)
{
    JsonTape tape;
    tape.m_bytes = std::move(bytes);
    tape.m_nodes.reserve(std::size_t(tape.m_bytes.size() / 16 + 1));
    if (!JsonTapeParser(tape).parseDocument())
        return std::nullopt;
    return tape;
}

QString JsonTape::text(const Node& node) const
{
    const QByteArrayView raw(m_bytes.constData() + node.start, node.size);
    // Without escapes Qt keeps the UTF-8 and converts it as fromUtf8 does, dropping a leading BOM.
    return node.escaped ? unescaped(raw) : QString::fromUtf8(raw);
}

bool JsonTape::keyEquals(const Node& key, QLatin1StringView wanted, bool wantedIsAscii) const
{
    if (key.escaped)
        return text(key) == wanted;
    const QByteArrayView raw(m_bytes.constData() + key.start, key.size);
    // UTF-8 spells ASCII as Latin-1 does, and anything beyond it in more bytes.
    if (wantedIsAscii)
        return raw == QByteArrayView(wanted);
    return raw.size() > wanted.size() && utf8EqualsLatin1(raw, wanted);
}

bool JsonTapeValue::isNull() const
{
    return m_tape && m_tape->m_nodes[m_index].kind == JsonTape::Kind::null;
}

bool JsonTapeValue::isBool() const
{
    if (!m_tape)
        return false;
    const auto kind = m_tape->m_nodes[m_index].kind;
    return kind == JsonTape::Kind::trueValue || kind == JsonTape::Kind::falseValue;
}

bool JsonTapeValue::isDouble() const
{
    if (!m_tape)
        return false;
    const auto kind = m_tape->m_nodes[m_index].kind;
    return kind == JsonTape::Kind::integer || kind == JsonTape::Kind::real;
}

bool JsonTapeValue::isString() const
{
    return m_tape && m_tape->m_nodes[m_index].kind == JsonTape::Kind::string;
}

bool JsonTapeValue::isArray() const
{
    return m_tape && m_tape->m_nodes[m_index].kind == JsonTape::Kind::array;
}

bool JsonTapeValue::isObject() const
{
    return m_tape && m_tape->m_nodes[m_index].kind == JsonTape::Kind::object;
}

bool JsonTapeValue::toBool() const
{
    return m_tape && m_tape->m_nodes[m_index].kind == JsonTape::Kind::trueValue;
}

double JsonTapeValue::toDouble() const
{
    if (!isDouble())
        return 0;
    const auto& node = m_tape->m_nodes[m_index];
    return node.kind == JsonTape::Kind::integer ? double(node.integer) : node.real;
}

qint64 JsonTapeValue::toInteger(qint64 fallback) const
{
    if (!isDouble())
        return fallback;
    const auto& node = m_tape->m_nodes[m_index];
    return node.kind == JsonTape::Kind::integer ? node.integer : wholeInteger(node.real).value_or(fallback);
}

QString JsonTapeValue::toString() const
{
    return isString() ? m_tape->text(m_tape->m_nodes[m_index]) : QString();
}

QJsonValue JsonTapeValue::toJsonValue() const
{
    if (!m_tape)
        return QJsonValue(QJsonValue::Undefined);
    const auto& node = m_tape->m_nodes[m_index];
    switch (node.kind) {
    case JsonTape::Kind::null: return QJsonValue(QJsonValue::Null);
    case JsonTape::Kind::falseValue: return QJsonValue(false);
    case JsonTape::Kind::trueValue: return QJsonValue(true);
    case JsonTape::Kind::integer: return QJsonValue(node.integer);
    case JsonTape::Kind::real: return QJsonValue(node.real);
    case JsonTape::Kind::string: return QJsonValue(toString());
    case JsonTape::Kind::array:
    case JsonTape::Kind::object: break;
    }
    // A container's bytes were checked by the same rules, so Qt's parse of them alone succeeds.
    const QJsonDocument document = QJsonDocument::fromJson(m_tape->m_bytes.mid(node.start, node.size));
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

JsonTapeValue JsonTapeValue::member(QLatin1StringView key) const
{
    if (!isObject())
        return {};
    const auto& nodes = m_tape->m_nodes;
    const bool ascii = std::ranges::all_of(key, [](char c) { return uchar(c) < 0x80; });
    JsonTapeValue found;
    qsizetype at = m_index + 1;
    for (qint32 i = 0; i < nodes[m_index].count; ++i) {
        // Most keys differ in size from an ASCII name, which rules them out at once.
        const bool possible = !ascii || nodes[at].escaped || nodes[at].size == key.size();
        if (possible && m_tape->keyEquals(nodes[at], key, ascii))
            found = JsonTapeValue(m_tape, at + 1);
        at = m_tape->nextAfter(at + 1);
    }
    return found;
}

qsizetype JsonTapeValue::size() const
{
    return isArray() ? m_tape->m_nodes[m_index].count : 0;
}
