// The few calls that differ between Windows and POSIX systems: the restart and the termination signals.

#include "platform.h"

#include <QGuiApplication>
#include <QSessionManager>

#ifdef Q_OS_WIN
#include <QProcess>
#include <QStringList>
#else
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// A session manager (Windows at logoff or shutdown, an X11 session manager)
// asks every application to save its data before the session ends. The end
// may still be cancelled, so nothing closes here; on Windows the process is
// ended soon after, without any further event.
void save_on_session_end(QObject *context, const std::function<void()> &session_end)
{
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, context,
                     [session_end](QSessionManager &) { session_end(); });
}

} // namespace

#ifdef Q_OS_WIN

// A Windows program with a window gets no termination signal: its session
// ends through the session manager's request alone.
void install_termination_handler() {}

void handle_termination(QObject *context, const std::function<void()> &, const std::function<void()> &session_end)
{
    save_on_session_end(context, session_end);
}

void restart_program(const QString &executable, const std::vector<std::string> &arguments)
{
    QStringList rest;
    for (size_t i = 1; i < arguments.size(); ++i) {
        rest << QString::fromLocal8Bit(arguments[i]);
    }
    QProcess::startDetached(executable, rest);
}

#else

namespace {

int signal_pipe[2] = {-1, -1};

void on_termination_signal(int)
{
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
}

} // namespace

void install_termination_handler()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) {
        return;
    }
    for (int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void handle_termination(QObject *context, const std::function<void()> &terminate,
                        const std::function<void()> &session_end)
{
    save_on_session_end(context, session_end);
    if (signal_pipe[0] < 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [terminate] {
        char buffer[16];
        while (::read(signal_pipe[0], buffer, sizeof buffer) > 0) {
        }
        terminate();
    });
}

void restart_program(const QString &executable, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The new run must not inherit the blocked-signal state of this one.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::execv(executable.toLocal8Bit().constData(), argv.data());
}

#endif

} // namespace platform
