// Feeds the speaker lookups' readers what a process or the speaker agent might leave: any bytes as
// the pid file, as a process's cmdline area and as its status. They never fail; a pid is positive;
// split arguments put back together give the area; a user id comes only from a "Uid:" line.

#include "ProcessTable.h"
#include "SpeakerDiscovery.h"
#include "TapFuzzFolder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "TapProcessFuzz: %s\n", what);
        std::abort();
    }
}

const std::string& pidFile()
{
    static const TapFuzzFolder folder("tap-process-fuzz");
    static const std::string path = folder.path() + "/speaker.pid";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(pidFile(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));
    const std::optional<pid_t> pid = speakerPID(pidFile());
    check(!pid || *pid > 0, "a pid that is not positive");
    check(!pid || size <= 4096, "read past 4 KiB");

    if (const auto arguments = splitCommandLine(bytes)) {
        std::string joined;
        for (const std::string& argument : *arguments)
            joined += argument + '\0';
        check(joined == bytes, "arguments do not give the area back");
    } else {
        check(bytes.empty() || bytes.back() != '\0', "a whole area refused");
    }

    if (realUid(bytes))
        check(bytes.find("Uid:") != std::string_view::npos, "a user id without its line");
    return 0;
}
