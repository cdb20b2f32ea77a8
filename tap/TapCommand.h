#pragma once

#include <string>
#include <vector>

struct RunSeams;
struct TapPaths;

// The command line: run, on, off or status [--json]; no argument is the text status. Writes to
// standard output and error; returns the exit code (2 for a word it does not know).
int runCommand(const std::vector<std::string>& arguments, const TapPaths& paths, const RunSeams& seams);
