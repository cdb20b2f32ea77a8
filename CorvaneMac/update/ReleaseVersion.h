#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class MacBundle;

// A release: its version text's three numbers and its build number. Ordered by major, minor,
// patch, then build, so a higher build of the same version text is newer.
struct ReleaseVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    qint64 build = 1;

    static constexpr qint64 MaximumBuild = 1'000'000'000;

    // One to three dot-separated pieces of 1 to 9 ASCII digits ("2" is 2.0.0) and a build of 1 to
    // 1,000,000,000; none otherwise.
    static std::optional<ReleaseVersion> parse(const QString& text, qint64 build);
    // The bundle's version and build; none when either is missing or malformed.
    static std::optional<ReleaseVersion> fromBundle(const MacBundle& bundle);

    // "1.4.2"
    QString versionText() const;
    // "1.4.2 (57)"
    QString description() const;
    // "1.4.2+57", the key of a Later choice.
    QString laterKey() const;

    auto operator<=>(const ReleaseVersion&) const = default;
};

// True when the text holds any byte outside "0" to "9"; false for the empty text.
bool containsNonDigit(const QString& text);
