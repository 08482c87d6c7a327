/*
 * Runs the program as a child process with its own environment and working directory. Call start
 * first, then wait until the program catches SIGTERM, and only then terminate it: an earlier
 * signal would kill it by default action instead of reaching its handler.
 */
#include "program_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

ProgramRunner::ProgramRunner(const QString &run_folder)
{
    m_process.setWorkingDirectory(run_folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows open without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TARVELIN_SPLASH_PAUSES"), QStringLiteral("0"));
    // The platform settings store stays inside the run folder.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), run_folder + QStringLiteral("/.config"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ProgramRunner::~ProgramRunner()
{
    // A program still running after a failed test is killed here and waited for, so none is left
    // behind.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ProgramRunner::start(const QStringList &arguments)
{
    m_process.start(QStringLiteral(TARVELIN_EXECUTABLE), arguments);
}

// The time-out applies to the start and to the polling separately, so the call can take about
// twice as long.
bool ProgramRunner::wait_until_running(int timeout_ms)
{
    if (!m_process.waitForStarted(timeout_ms)) {
        return false;
    }
    // Linux shows the caught signals as a hex mask in /proc/PID/status.
    QElapsedTimer timer;
    timer.start();
    const QString status = QStringLiteral("/proc/%1/status").arg(m_process.processId());
    while (timer.elapsed() < timeout_ms && m_process.state() == QProcess::Running) {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("SigCgt:")) {
                    const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
                    // Signal n is bit n - 1 of the mask: SIGTERM is 15 on Linux, so bit 14, or hex
                    // 4000, is tested.
                    if (mask & (quint64(1) << (SIGTERM - 1))) {
                        return true;
                    }
                }
            }
        }
        QThread::msleep(10);
    }
    return false;
}

bool ProgramRunner::terminate_and_wait(int timeout_ms)
{
    m_process.terminate();
    return m_process.waitForFinished(timeout_ms);
}
