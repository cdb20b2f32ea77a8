/*
 * Runs machineSymbolName over a table of machines, each row giving an optional form and platform
 * and the symbol expected for them. Together the rows fix the precedence: a recognised form wins,
 * an unrecognised or absent one leaves the choice to the platform, and a laptop is the last
 * resort.
 */
#include "threadlist/MachineSymbolName.h"

#include "hub/MachineInfo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MachineSymbolName, formDecidesThenPlatformWords)
{
    struct Case {
        const char* name;
        std::optional<QString> form;
        std::optional<QString> platform;
        QString expected;
    };
    // Some rows pin substring matching: "darwin" holds "win" and so gives a desktop, while
    // "ipados" lacks the run "ios" and ends at the laptop.
    const Case cases[] = {
        {"desktopIgnoringCase", u"Desktop"_s, u"ios"_s, u"desktopcomputer"_s},
        {"server", u"server"_s, std::nullopt, u"server.rack"_s},
        {"phone", u"phone"_s, std::nullopt, u"iphone"_s},
        {"tablet", u"TABLET"_s, std::nullopt, u"ipad"_s},
        {"laptop", u"laptop"_s, u"linux"_s, u"laptopcomputer"_s},
        {"formNotTrimmed", u" desktop"_s, std::nullopt, u"laptopcomputer"_s},
        {"iosPlatform", std::nullopt, u"iOS"_s, u"iphone"_s},
        {"linuxWords", std::nullopt, u"Ubuntu Linux"_s, u"server.rack"_s},
        {"windows", std::nullopt, u"Windows 11"_s, u"desktopcomputer"_s},
        {"darwinHoldsWin", std::nullopt, u"darwin"_s, u"desktopcomputer"_s},
        {"macos", std::nullopt, u"macos"_s, u"laptopcomputer"_s},
        {"ipadosHoldsNoIos", std::nullopt, u"ipados"_s, u"laptopcomputer"_s},
        {"nothing", std::nullopt, std::nullopt, u"laptopcomputer"_s},
        {"unknownFormFallsToPlatform", u"watch"_s, u"linux"_s, u"server.rack"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineInfo machine;
        machine.form = c.form;
        machine.platform = c.platform;
        EXPECT_EQ(machineSymbolName(machine), c.expected);
    }
}
