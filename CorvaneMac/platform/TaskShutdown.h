#pragma once

#include <chrono>

// Ends the application's tasks at shutdown. Owners cancel their tasks as they go; a cancelled
// task still has to run to its end, on a later turn of the event loop, before the objects it may
// use are destroyed and before the program exits, or its frame is never freed.
namespace TaskShutdown {

// How many AsyncTasks have started and not yet finished, on every thread.
int unfinishedTasks();

// Spins the calling thread's event loop until every AsyncTask has finished or the limit passes;
// true when they all finished.
bool letTasksFinish(std::chrono::milliseconds limit);

namespace detail {
void taskStarted();
void taskFinished();
}  // namespace detail

}  // namespace TaskShutdown
