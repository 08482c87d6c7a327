#pragma once

// The start-up splash's timing: how long each update is held.

namespace core {

// How long the splash holds an update that came `since_previous` seconds
// after the one before: 0.7 s when that was less than 0.6 s, else nothing.
// An update that repeats the text of the one before (the reading of each
// table after the first) is never held, so that a collection of many tables
// does not start slower for the splash's sake than one of a single table.
double splash_pause(double since_previous, bool repeats_previous_text);

// The splash's step per table copied into the search table: 57 shared out
// over the tables, whole numbers only (0 beyond 57 tables).
int table_progress_step(int tables);

} // namespace core
