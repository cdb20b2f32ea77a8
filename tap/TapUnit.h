#pragma once

#include <optional>
#include <string>

// The user unit that `on` installs in ~/.config/systemd/user: it runs `<exe> run` in the folder
// HERE, restarts it 3 s after a failure, and runs `<exe> status` after every stop, whose sweep
// undoes what a crashed run left on the sound server. None when a path holds a line break, which
// no unit line can carry.
std::optional<std::string> tapUnitText(const std::string& executable, const std::string& here);

// A word as one argument of a unit line: in double quotes with backslashes and quotes escaped,
// "%" doubled (specifiers), and in a command line "$" doubled (variables).
std::string unitQuoted(const std::string& word, bool commandLine);

// The folder whose speaker.py the user's corvane-speaker.service runs, if it names one.
std::optional<std::string> speakerUnitRoot(const std::string& home);
