#include "platform.h"

#include <QWidget>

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

#ifdef Q_OS_WIN

void install_termination_handler() {}

void close_on_termination(QWidget *) {}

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

void close_on_termination(QWidget *window)
{
    if (signal_pipe[0] < 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char buffer[16];
        while (::read(signal_pipe[0], buffer, sizeof buffer) > 0) {
        }
        window->close();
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
