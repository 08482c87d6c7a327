#include "core/settings_json.h"
#include "core/startup.h"
#include "platform.h"
#include "tarvelin.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>

namespace {

void show_error_box(const QString &text)
{
    QMessageBox::critical(nullptr, core::error_box_title, text);
}

bool program_intact()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return core::checksum_matches(executable, QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/Tarvelin.sha256"));
}

// 0 when the database file is accepted, 1 when it is refused after a box.
// `database_name` receives the configured name.
int check_database(QString &database_name)
{
    database_name = core::default_database_name;
    const core::SettingsRead read = core::read_settings_file(core::database_name_file);
    if (read.status != core::SettingsRead::Status::Missing) {
        const std::optional<QString> name = read.status == core::SettingsRead::Status::Ok
                                                ? core::database_name_from_json(read.value)
                                                : std::nullopt;
        if (!name) {
            show_error_box(core::startup_failure_text(core::database_name_file, core::name_file_not_string_list()));
            return 1;
        }
        database_name = *name;
    }
    if (!core::database_file_acceptable(database_name)) {
        show_error_box(core::missing_database_text());
        return 1;
    }
    return 0;
}

// The whole run; 1 when the program is to start again.
int run(int &argc, char **argv, QString &executable)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    executable = QCoreApplication::applicationFilePath();

    if (!program_intact()) {
        show_error_box(core::damaged_program_text());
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
    window->initialize_tray();
    platform::close_on_termination(window.get());
    window->show();
    QApplication::exec();
    return window->restart;
}

} // namespace

int main(int argc, char **argv)
{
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
