#pragma once

#include <QHashFunctions>
#include <QList>

#include <optional>
#include <type_traits>

// Hashing of records field by field, agreeing with their field-by-field equality: an absent
// optional hashes apart from every present value, lists element by element, and 0 and -0 alike.
namespace record_hash {

inline size_t combine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2));
}

template<class T>
size_t field(size_t seed, const std::optional<T>& value);
template<class T>
size_t field(size_t seed, const QList<T>& list);

template<class T>
size_t field(size_t seed, const T& value)
{
    if constexpr (std::is_enum_v<T>)
        return combine(seed, qHash(static_cast<std::underlying_type_t<T>>(value), 0));
    else
        return combine(seed, qHash(value, 0));
}

inline size_t field(size_t seed, double value)
{
    return combine(seed, qHash(value + 0.0, 0));
}

template<class T>
size_t field(size_t seed, const std::optional<T>& value)
{
    return value ? field(combine(seed, 1), *value) : combine(seed, 0);
}

template<class T>
size_t field(size_t seed, const QList<T>& list)
{
    seed = combine(seed, size_t(list.size()));
    for (const T& element : list)
        seed = field(seed, element);
    return seed;
}

} // namespace record_hash

template<class... Fields>
size_t hashFields(size_t seed, const Fields&... fields)
{
    ((seed = record_hash::field(seed, fields)), ...);
    return seed;
}
