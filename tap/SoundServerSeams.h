#pragma once

#include "TapRun.h"

// The seams of the real helper: one connection to the sound server for the whole process, made
// when first needed, behind the permission check, the engine and the sweep; a process's audio
// process object is its pid, which its streams carry as application.process.id.
RunSeams soundServerSeams();
