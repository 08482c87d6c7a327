#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts the real program in a run folder of the test's own and closes it
// the way a desktop session does, with SIGTERM.
class ProgramRunner
{
public:
    explicit ProgramRunner(const QString &run_folder);
    ~ProgramRunner();

    void start(const QStringList &arguments = {});
    // True once the program catches termination signals, i.e. main() runs.
    bool wait_until_running(int timeout_ms = 60000);
    // Sends SIGTERM and waits for the end; false on a time-out.
    bool terminate_and_wait(int timeout_ms = 60000);

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};
