#include "live/detail/EventDataKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Beyond these the light pass defers to the full parse: it refuses nesting about a thousand deep,
// and numbers beyond a double's range.
constexpr int DepthLimit = 256;
constexpr qsizetype DigitLimit = 100;
constexpr qsizetype ExponentDigitLimit = 2;
// Up to this many digits a whole number fits 64 bits.
constexpr qsizetype WholeDigitLimit = 18;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const char* find(const char* from, const char* to, char c)
{
    return static_cast<const char*>(std::memchr(from, c, std::size_t(to - from)));
}

// A strict JSON reader that only checks the text and keeps the two keys of the outermost object.
// Every refusal means "not settled here", never "not JSON": what it refuses goes to the full parse.
class LightScan {
public:
    explicit LightScan(QByteArrayView data)
        : m_at(data.data())
        , m_end(data.data() + data.size())
    {
    }

    std::optional<EventDataKeys> run()
    {
        skipSpace();
        if (!take('{') || !object(1))
            return std::nullopt;
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return std::move(m_keys);
    }

private:
    enum class Number { refused, whole, other };

    bool object(int depth)
    {
        skipSpace();
        if (take('}'))
            return true;
        do {
            skipSpace();
            if (!take('"'))
                return false;
            const char* keyBegin = m_at;
            bool escaped = false;
            if (!string(escaped))
                return false;
            const QByteArrayView key(keyBegin, m_at - 1 - keyBegin);
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            const bool read = depth == 1 ? member(key, escaped) : value(depth);
            if (!read)
                return false;
            skipSpace();
        } while (take(','));
        return take('}');
    }

    bool array(int depth)
    {
        skipSpace();
        if (take(']'))
            return true;
        do {
            skipSpace();
            if (!value(depth))
                return false;
            skipSpace();
        } while (take(','));
        return take(']');
    }

    // A value inside a container at `depth`.
    bool value(int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{':
            ++m_at;
            return depth < DepthLimit && object(depth + 1);
        case '[':
            ++m_at;
            return depth < DepthLimit && array(depth + 1);
        case '"': {
            ++m_at;
            bool escaped = false;
            return string(escaped);
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number() != Number::refused;
        }
    }

    // A member of the outermost object. A later member of the same name wins, as in the full parse.
    bool member(QByteArrayView key, bool keyEscaped)
    {
        if (keyEscaped)
            return false;  // it might spell one of the two keys
        if (key == "type") {
            m_keys.type.reset();
            if (!take('"'))
                return value(1);
            const char* begin = m_at;
            bool escaped = false;
            if (!string(escaped) || escaped)
                return false;
            m_keys.type = QString::fromUtf8(begin, m_at - 1 - begin);
            return true;
        }
        if (key == "sequence") {
            m_keys.sequence.reset();
            const char* begin = m_at;
            switch (number()) {
            case Number::whole:
                return std::from_chars(begin, m_at, m_keys.sequence.emplace()).ec == std::errc();
            case Number::other:
                return false;  // a fraction or exponent: whether it is whole is the full parse's call
            case Number::refused:
                m_at = begin;
                return value(1);
            }
        }
        return value(1);
    }

    // The rest of a string after its opening quote, through its closing quote. Inside a string every
    // byte but a quote and a backslash stands for itself (the full parse takes control characters
    // as they are too), so the bytes between escapes are skipped by memchr: event data is mostly
    // long strings.
    bool string(bool& escaped)
    {
        const char* quote = find(m_at, m_end, '"');
        while (quote) {
            const char* backslash = find(m_at, quote, '\\');
            if (!backslash) {
                m_at = quote + 1;
                return true;
            }
            m_at = backslash + 1;
            if (!escape())
                return false;
            escaped = true;
            if (m_at > quote)
                quote = find(m_at, m_end, '"');  // that quote was escaped
        }
        return false;
    }

    bool escape()
    {
        if (m_at == m_end)
            return false;
        switch (*m_at++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u':
            for (int i = 0; i < 4; ++i) {
                if (m_at == m_end || !isHexDigit(*m_at++))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

    Number number()
    {
        take('-');
        const char* integerBegin = m_at;
        if (!take('0')) {
            if (m_at == m_end || *m_at < '1' || *m_at > '9')
                return Number::refused;
            skipDigits();
        }
        qsizetype digits = m_at - integerBegin;
        bool whole = true;
        if (take('.')) {
            const qsizetype fraction = skipDigits();
            if (fraction == 0)
                return Number::refused;
            digits += fraction;
            whole = false;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            const qsizetype exponent = skipDigits();
            if (exponent == 0 || exponent > ExponentDigitLimit)
                return Number::refused;
            whole = false;
        }
        if (digits > DigitLimit)
            return Number::refused;
        return whole && digits <= WholeDigitLimit ? Number::whole : Number::other;
    }

    bool word(QByteArrayView expected)
    {
        if (!QByteArrayView(m_at, m_end - m_at).startsWith(expected))
            return false;
        m_at += expected.size();
        return true;
    }

    qsizetype skipDigits()
    {
        const char* begin = m_at;
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
        return m_at - begin;
    }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    const char* m_at;
    const char* m_end;
    EventDataKeys m_keys;
};

}  // namespace

EventDataKeys EventDataKeys::scan(const QByteArray& data)
{
    Q_ASSERT(QByteArrayView(data).isValidUtf8());
    if (std::optional<EventDataKeys> keys = lightScan(data))
        return *std::move(keys);
    return parse(data);
}

std::optional<EventDataKeys> EventDataKeys::lightScan(const QByteArray& data)
{
    return LightScan(data).run();
}

EventDataKeys EventDataKeys::parse(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    EventDataKeys keys;
    if (const QJsonValue type = object.value("type"_L1); type.isString())
        keys.type = type.toString();
    // toInteger gives its fallback for fractions and out-of-range numbers; two fallbacks tell that
    // apart from a real 0.
    const QJsonValue sequence = object.value("sequence"_L1);
    const qint64 whole = sequence.toInteger(0);
    if (sequence.isDouble() && (whole != 0 || sequence.toInteger(1) == 0))
        keys.sequence = whole;
    return keys;
}
