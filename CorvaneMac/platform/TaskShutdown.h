#pragma once

#include <chrono>
#include <cstdint>

class CancelToken;

// Ends the application's tasks at shutdown: every AsyncTask still running is cancelled, then
// allowed to run to its end on later turns of the event loop, while the objects it may use still
// exist. A task left suspended would never free its frame, and one resumed after its objects
// were destroyed would use them.
namespace TaskShutdown {

// How many AsyncTasks have started and not yet finished, on every thread.
int unfinishedTasks();

// Cancels every AsyncTask that has not finished.
void cancelAll();

// Spins the calling thread's event loop until every AsyncTask has finished or the limit passes;
// true when they all finished.
bool letTasksFinish(std::chrono::milliseconds limit);

namespace detail {
// Called by AsyncTask alone: a task began (with the token that cancels it) and ended.
std::uint64_t taskStarted(const CancelToken& token);
void taskFinished(std::uint64_t task);
}  // namespace detail

}  // namespace TaskShutdown
