#pragma once

#include <QString>

struct MachineInfo;

// The symbol that stands for a machine: "desktopcomputer", "server.rack", "iphone", "ipad" or
// "laptopcomputer", told by its form (the whole text, ignoring case), else by words in its platform.
QString machineSymbolName(const MachineInfo& machine);
