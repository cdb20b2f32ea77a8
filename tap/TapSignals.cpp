/*
 * Turns a termination request into a stored flag, the handler's one action, so the rest of
 * stopping happens outside signal context.
 */
#include "TapSignals.h"

#include <csignal>

std::atomic<int> quit{0};
std::atomic<bool> outputChanged{false};

namespace {

void onSignal(int)
{
    quit.store(1, std::memory_order_relaxed);
}

}  // namespace

void installSignalHandlers()
{
    // Zeroed flags leave out SA_RESTART, so a blocking call can end early with EINTR.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
