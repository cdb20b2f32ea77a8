#include "hub/MacDeviceKind.h"

#include "hub/HubState.h"
#include "platform/TextHelpers.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString lowered(const std::optional<QString>& text)
{
    return trimmedWhiteSpaceAndNewlines(text.value_or(QString())).toLower();
}

// The four texts the rules look at, lower-cased.
struct Signs {
    QString platform;
    QString form;
    QString id;
    QString name;
};

Signs signsOf(const Device* device, const MacDeviceKindTexts& fallback)
{
    if (!device)
        return {lowered(fallback.platform), lowered(fallback.form), lowered(fallback.id), lowered(fallback.name)};
    // The device's kind already folds its form and platform together; it is taken as it is.
    return {lowered(device->platform ? device->platform : fallback.platform), device->kind().toLower(),
            lowered(device->id), lowered(device->name)};
}

bool isOneOf(const QString& text, std::initializer_list<QLatin1StringView> words)
{
    return std::ranges::find(words, text) != words.end();
}

bool containsAny(const QString& text, std::initializer_list<QLatin1StringView> words)
{
    return std::ranges::any_of(words, [&](QLatin1StringView word) { return text.contains(word); });
}

}  // namespace

std::optional<MacDeviceKind> deviceKind(const Device* device, const MacDeviceKindTexts& fallback)
{
    const Signs signs = signsOf(device, fallback);
    if (!device && signs.platform.isEmpty() && signs.form.isEmpty() && signs.id.isEmpty() && signs.name.isEmpty())
        return std::nullopt;
    QStringList words;
    for (const QString& part : {signs.id, signs.name}) {
        if (!part.isEmpty())
            words.append(part);
    }
    const QString joined = words.join(u' ');

    if (isOneOf(signs.platform, {"ios"_L1, "ipados"_L1}))
        return MacDeviceKind::ios;
    if (isOneOf(signs.platform, {"macos"_L1, "darwin"_L1, "mac"_L1, "osx"_L1}))
        return MacDeviceKind::macos;
    if (isOneOf(signs.platform, {"windows"_L1, "win32"_L1}))
        return MacDeviceKind::windows;
    if (signs.platform == "linux"_L1)
        return MacDeviceKind::linux;
    if (signs.form == "phone"_L1)
        return MacDeviceKind::ios;
    if (signs.form == "server"_L1)
        return MacDeviceKind::linux;
    if (containsAny(joined, {"iphone"_L1, "phone"_L1}))
        return MacDeviceKind::ios;
    if (joined.contains("mac"_L1))
        return MacDeviceKind::macos;
    if (containsAny(joined, {"win"_L1, "pc"_L1, "desk"_L1}))
        return MacDeviceKind::windows;
    if (signs.id == "laptop"_L1)
        return MacDeviceKind::windows;
    if (joined.contains("linux"_L1))
        return MacDeviceKind::linux;
    return MacDeviceKind::other;
}
