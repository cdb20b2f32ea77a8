/*
 * Turns an engine failure and a list of process objects into readable text.
 */
#include "Engine.h"

#include <pulse/error.h>

std::string EngineError::description() const
{
    std::string text = what + " failed: " + std::to_string(status);
    // Only a positive status is looked up as a server code; -1 stays a bare number.
    if (status > 0)
        text += std::string(" (") + pa_strerror(status) + ")";
    return text;
}

std::string processList(const std::vector<std::uint32_t>& objects)
{
    std::string text = "[";
    for (std::size_t i = 0; i < objects.size(); ++i)
        text += (i ? ", " : "") + std::to_string(objects[i]);
    return text + "]";
}
