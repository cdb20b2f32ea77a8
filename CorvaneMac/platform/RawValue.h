#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>

// The one way an enumeration becomes text and back: a table of its cases, each with its raw text
// (as stored in the user defaults or used as a name) and, where it has one, its English display
// name (looked up in a string table by the caller). Every case appears in the table exactly once.
template <typename Enum>
struct RawCase {
    Enum value;
    QStringView raw;
    const char* displayName = nullptr;
};

template <typename Enum, std::size_t Count>
const RawCase<Enum>& rawCaseOf(const std::array<RawCase<Enum>, Count>& cases, Enum value)
{
    return *std::find_if(cases.begin(), cases.end(), [value](const auto& entry) { return entry.value == value; });
}

template <typename Enum, std::size_t Count>
std::optional<Enum> caseWithRawValue(const std::array<RawCase<Enum>, Count>& cases, QStringView raw)
{
    const auto found = std::find_if(cases.begin(), cases.end(), [raw](const auto& entry) { return entry.raw == raw; });
    return found == cases.end() ? std::nullopt : std::optional(found->value);
}
