// The start-up checks: each reads what it needs through core and shows the
// box of its failure.

#include "startup_checks.h"

#include "core/paths.h"
#include "core/run_lock.h"
#include "core/settings_json.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>

void show_error_box(const QString &text)
{
    QMessageBox::critical(nullptr, core::error_box_title, text);
}

int check_integrity()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (core::checksum_matches(executable,
                               QCoreApplication::applicationDirPath() + QLatin1Char('/') + core::checksum_file)) {
        return 0;
    }
    show_error_box(core::damaged_program_text());
    return 1;
}

int check_database(QString &database_name)
{
    database_name = core::default_database_name;
    const core::SettingsRead read = core::read_settings_file(core::database_name_file);
    if (read.status != core::SettingsRead::Status::Missing) {
        const std::optional<QString> name =
            read.status == core::SettingsRead::Status::Ok ? core::database_name_from_json(read.value) : std::nullopt;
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

int check_single_copy(QLockFile &lock)
{
    switch (core::take_run_lock(lock)) {
    case core::RunLock::Refused:
        QMessageBox::warning(nullptr, core::error_box_title, core::already_running_text());
        return 1;
    case core::RunLock::Held:
        // No other copy runs here, and this run has saved nothing yet: a
        // temporary file of a save is what a killed run left behind.
        core::remove_leftover_saves(QFileInfo(lock.fileName()).path());
        return 0;
    case core::RunLock::Unavailable:
        break;
    }
    return 0;
}
