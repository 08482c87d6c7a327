#pragma once

// How many cores the process may use and how many threads fill the search table.

namespace core {

// The cores this process may run on: the smaller of what Qt counts and what
// the process's affinity mask allows (taskset, a job object, a container's
// CPU set).
int available_cores();

// How many threads fill the search table: the environment variable
// TARVELIN_FILL_THREADS when it holds a positive integer, otherwise the
// available cores, at most 8 (more threads were found to gain nothing).
int fill_thread_count();

} // namespace core
