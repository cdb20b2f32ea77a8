#pragma once

#include <QtGlobal>

#include <functional>

// Large images are split into bands of lines worked on side by side, on threads of the soft blur's
// own. Each band writes only its own lines, so the result is the same however the work is split.
namespace ImageBands {

// Runs work(from, to) over [0, count) in bands, for work on about `pixels` pixels, and returns once
// every band is done. Small work runs in one band on the calling thread.
void run(int count, qsizetype pixels, const std::function<void(int from, int to)>& work);

}  // namespace ImageBands
