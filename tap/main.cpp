/*
 * Hands the arguments after the program name to runCommand and exits with its result.
 */
#include "SoundServerSeams.h"
#include "TapCommand.h"
#include "TapPaths.h"

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return runCommand(arguments, TapPaths::fromEnvironment(), soundServerSeams());
}
