// The program entry: the application object, the start-up checks, the window and the restart.

#include "core/paths.h"
#include "core/run_lock.h"
#include "core/sqlite.h"
#include "core/startup.h"
#include "core/translation.h"
#include "platform.h"
#include "startup_checks.h"
#include "tarvelin.h"

#include <QApplication>
#include <QLockFile>

#include <memory>

namespace {

// The whole run; 1 when the program is to start again.
int run(int &argc, char **argv, QString &executable)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Qt's own texts in Russian before the first widget, the start-up
    // refusals' boxes and the splash included; without the file they stay
    // English.
    core::install_qt_translation(application);
    executable = QCoreApplication::applicationFilePath();
    // From here on a termination request answers whatever box is open.
    CloseRequests close_requests;

    if (check_integrity() == 1) {
        return 0;
    }
    // One copy per run folder, before any settings file is read. The lock
    // goes with this function, so it is free again when the theme change's
    // restart runs the program anew.
    QLockFile run_lock(core::run_lock_file);
    if (check_single_copy(run_lock) == 1) {
        return 0;
    }
    QString database_name;
    if (check_database(database_name) == 1) {
        return 0;
    }

    std::unique_ptr<PrimaryWindow> window;
    try {
        window = std::make_unique<PrimaryWindow>(database_name);
    } catch (const core::StartupFailure &failure) {
        show_error_box(failure.text());
        return 0;
    }
    QObject::connect(window.get(), &PrimaryWindow::exit_order_finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    close_requests.set_window(window.get());
    window->check_version_program();
    window->initialize_tray();
    window->show();
    QApplication::exec();
    return window->restart;
}

} // namespace

int main(int argc, char **argv)
{
    core::configure_sqlite();
    platform::install_termination_handler();
    // Qt takes its own options (such as -platform) out of argv; a restart
    // hands on the arguments exactly as they came.
    const std::vector<std::string> arguments(argv, argv + argc);
    QString executable;
    if (run(argc, argv, executable) == 1) {
        platform::restart_program(executable, arguments);
    }
    return 0;
}
