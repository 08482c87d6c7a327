#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

// The few calls that differ between Windows and POSIX systems.
namespace platform {

// Catches SIGTERM and SIGINT from the very start of the run; a signal that
// arrives is held until close_on_termination() has a window to close.
void install_termination_handler();

// From now on a termination signal closes `window` as its close button
// does, so the exit order runs and nothing is lost.
void close_on_termination(QWidget *window);

// Replaces the running process by a new run of `executable` with `arguments`
// (argv as the program received it). Returns only when that failed.
void restart_program(const QString &executable, const std::vector<std::string> &arguments);

} // namespace platform
