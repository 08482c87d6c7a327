#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QObject;

// The few calls that differ between Windows and POSIX systems.
namespace platform {

// Catches SIGTERM and SIGINT from the very start of the run; a signal that
// arrives is held until handle_termination() is called.
void install_termination_handler();

// From now on, while `context` lives, on the GUI thread: each termination
// signal runs `terminate` (on POSIX systems; a held signal runs it as soon as
// an event loop runs), and the end of the desktop session, as a logoff or a
// shutdown announces it to the application, runs `session_end` (on every
// system). Needs the application object.
void handle_termination(QObject *context, const std::function<void()> &terminate,
                        const std::function<void()> &session_end);

// Replaces the running process by a new run of `executable` with `arguments`
// (argv as the program received it). Returns only when that failed.
void restart_program(const QString &executable, const std::vector<std::string> &arguments);

} // namespace platform
