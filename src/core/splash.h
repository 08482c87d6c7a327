#pragma once

namespace core {

// How long the splash holds an update that came `since_previous` seconds
// after the one before: 0.7 s when that was less than 0.6 s, else nothing.
double splash_pause(double since_previous);

// The splash's step per table copied into the search table: 57 shared out
// over the tables, whole numbers only (0 beyond 57 tables).
int table_progress_step(int tables);

} // namespace core
