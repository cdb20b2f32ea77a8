#include "platform/TestProcess.h"

#include <atomic>

namespace {
std::atomic<bool> marked = false;
}  // namespace

void markTestProcess()
{
    marked = true;
}

bool isTestProcess()
{
    return marked;
}
