#pragma once

#include <string>

// The helper's folder and the paths of every file it uses, fixed once by the entry point.
struct TapPaths {
    std::string home;
    std::string here;

    // HERE is CORVANE_DIR when set (unchanged), else the home folder's "corvane".
    static TapPaths fromEnvironment();
    static TapPaths inFolder(const std::string& here);

    std::string file(const char* name) const { return here + '/' + name; }
    std::string speaking() const { return file("speaking"); }
    std::string log() const { return file("corvane-tap.log"); }
    std::string heart() const { return file("tap-heartbeat"); }
    std::string stop() const { return file("tap-stop"); }
    std::string pidFile() const { return file("speaker.pid"); }
    std::string speakerScript() const { return file("speaker.py"); }
};

// The user unit's name, restarted by `on`.
inline constexpr const char* LABEL = "corvane-tap";
inline constexpr const char* CONFIG_OFF =
    "off (bgfx is disabled in config.local.json). Enable it before running `corvane-tap on`.";

// The git revision the build was configured from, or "unknown".
const char* buildRevision();
