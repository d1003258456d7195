#pragma once
// A few threads kept for laying out texts off the window's thread. A thread
// keeps the fonts it has loaded between jobs, so only the first job of each
// pays for them. The threads end before the application takes its fonts
// down (they are stopped when the application object goes).

#include <functional>

namespace grid::text_workers {

// How many threads there are (at least 1): a batch splits into that many
// jobs or more.
int count();

// Runs the job on one of the threads, after the jobs posted before it.
void post(std::function<void()> job);

// Runs the job once on every thread (the threads' fonts loaded before the
// first window needs them, not beside it: loading takes a lock the window's
// thread takes too).
void on_each(const std::function<void()>& job);

}  // namespace grid::text_workers
