#pragma once

#include "Permission.h"
#include "SpeakerDiscovery.h"

struct TapPaths;

// What `run` asks of the sound server: whether it takes a connection, and a process's audio
// process object.
struct RunSeams {
    ServerCheck serverCheck;
    ProcessObjectLookup processObject;
};

// The long-running loop: rereads the configuration, follows the speaker agent, asks for the
// permission, stamps the control progress and writes the heartbeat, until the stop marker
// appears or a termination signal arrives. Returns the exit status.
int run(const TapPaths& paths, const RunSeams& seams);
