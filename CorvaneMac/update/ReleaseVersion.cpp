/*
 * Turns version text and build numbers into ordered releases and writes them back out as text. A
 * bundle's two strings go through fromBundle, which converts the build, and then through parse,
 * which applies the range rules and has versionPiece check each piece. Malformed input gives none,
 * not a partly filled release.
 */
#include "update/ReleaseVersion.h"

#include "update/MacBundle.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype LongestPiece = 9;

std::optional<qint64> versionPiece(const QString& piece)
{
    // Nine digits give at most 999,999,999, so the conversion below cannot overflow and needs no
    // success flag.
    if (piece.isEmpty() || piece.size() > LongestPiece || containsNonDigit(piece))
        return std::nullopt;
    return piece.toLongLong();
}

}  // namespace

bool containsNonDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c < u'0' || c > u'9'; });
}

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString& text, qint64 build)
{
    // The split keeps empty pieces, so "", "1." and "1..2" each hold one and are refused by
    // versionPiece.
    const QStringList pieces = text.split(u'.');
    if (build < 1 || build > MaximumBuild || pieces.size() > 3)
        return std::nullopt;
    qint64 numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::optional<qint64> number = versionPiece(pieces.at(i));
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return ReleaseVersion{numbers[0], numbers[1], numbers[2], build};
}

std::optional<ReleaseVersion> ReleaseVersion::fromBundle(const MacBundle& bundle)
{
    const std::optional<QString> version = bundle.infoText(MacBundle::VersionKey);
    const std::optional<QString> build = bundle.infoText(MacBundle::BuildKey);
    // Digits are checked first because toLongLong would also take a sign or outer spaces; its flag
    // is left to catch overflow.
    if (!version || !build || build->isEmpty() || containsNonDigit(*build))
        return std::nullopt;
    bool whole = false;
    const qint64 number = build->toLongLong(&whole);
    if (!whole)
        return std::nullopt;
    return parse(*version, number);
}

QString ReleaseVersion::versionText() const
{
    return u"%1.%2.%3"_s.arg(major).arg(minor).arg(patch);
}

QString ReleaseVersion::description() const
{
    return u"%1 (%2)"_s.arg(versionText()).arg(build);
}

QString ReleaseVersion::laterKey() const
{
    return u"%1+%2"_s.arg(versionText()).arg(build);
}
