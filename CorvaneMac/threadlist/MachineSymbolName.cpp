/*
 * Picks a symbol name for a machine in two passes: its form must equal a known name, and failing
 * that its platform must contain a known word. Both are lower-cased and a missing value counts as
 * empty, so a machine that matches nothing gets the laptop.
 */
#include "threadlist/MachineSymbolName.h"

#include "hub/MachineInfo.h"

#include <utility>

using namespace Qt::StringLiterals;

QString machineSymbolName(const MachineInfo& machine)
{
    static const std::pair<QLatin1StringView, QString> forms[] = {
        {"desktop"_L1, u"desktopcomputer"_s}, {"server"_L1, u"server.rack"_s}, {"phone"_L1, u"iphone"_s},
        {"tablet"_L1, u"ipad"_s},             {"laptop"_L1, u"laptopcomputer"_s},
    };
    // Platforms are tested in this order, so "darwin" counts as Windows for its "win".
    static const std::pair<QLatin1StringView, QString> platforms[] = {
        {"ios"_L1, u"iphone"_s}, {"linux"_L1, u"server.rack"_s}, {"win"_L1, u"desktopcomputer"_s},
    };
    const QString form = machine.form.value_or(QString()).toLower();
    for (const auto& [name, symbol] : forms) {
        if (form == name)
            return symbol;
    }
    // Reached when the form is missing or not listed: "Windows 11" contains "win" and gives
    // desktopcomputer.
    const QString platform = machine.platform.value_or(QString()).toLower();
    for (const auto& [word, symbol] : platforms) {
        if (platform.contains(word))
            return symbol;
    }
    return u"laptopcomputer"_s;
}
