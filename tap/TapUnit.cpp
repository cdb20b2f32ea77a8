/*
 * Writes the text of the tap's systemd user unit, and finds in the speaker's own unit the folder
 * its script runs from. tapUnitText passes both paths through unitQuoted before joining the lines.
 * Nothing here installs or changes a unit: callers get text, or nothing when there is none to
 * give.
 */
#include "TapUnit.h"

#include "ReadObject.h"

#include <sstream>

namespace {

constexpr std::size_t UnitLimit = 65'536;
constexpr std::string_view Script = "/speaker.py";

}  // namespace

std::string unitQuoted(const std::string& word, bool commandLine)
{
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        else if (c == '%' || (commandLine && c == '$'))
            quoted += c;
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> tapUnitText(const std::string& executable, const std::string& here)
{
    if (executable.find_first_of("\n\r") != std::string::npos || here.find_first_of("\n\r") != std::string::npos)
        return std::nullopt;
    const std::string program = unitQuoted(executable, true);
    // The "-" before the ExecStopPost program makes systemd ignore a failing exit code from that
    // command.
    return "[Unit]\n"
           "Description=Corvane Tap: lowers other applications' sound while Corvane speaks\n"
           "\n"
           "[Service]\n"
           "ExecStart="
        + program + " run\nExecStopPost=-" + program + " status\nEnvironment=" + unitQuoted("CORVANE_DIR=" + here, false)
        + "\n"
          "Restart=on-failure\n"
          "RestartSec=3\n"
          "\n"
          "[Install]\n"
          "WantedBy=default.target\n";
}

std::optional<std::string> speakerUnitRoot(const std::string& home)
{
    const BoundedRead unit = readBounded(home + "/.config/systemd/user/corvane-speaker.service", UnitLimit);
    if (unit.outcome != FileRead::ok)
        return std::nullopt;
    std::istringstream lines(unit.bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ExecStart=", 0) != 0)
            continue;
        std::istringstream words(line.substr(10));
        std::string word;
        while (words >> word) {
            // The word must be longer than the script name, so a bare "/speaker.py" yields no
            // empty folder; "/home/u/agent/speaker.py" yields "/home/u/agent".
            if (word.size() > Script.size() && word.compare(word.size() - Script.size(), Script.size(), Script) == 0)
                return word.substr(0, word.size() - Script.size());
        }
    }
    return std::nullopt;
}
