// The run folder's lock, held by one running copy at a time.

#include "run_lock.h"

#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace core {

QStringList written_settings_files()
{
    return {tab_history_file, search_history_file, favourites_file, font_file};
}

RunLock take_run_lock(QLockFile &lock)
{
    // A folder, a pipe or a link in the lock's place cannot be a lock of this
    // program, and reading a pipe would block the start for good.
    const QFileInfo existing(lock.fileName());
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        return RunLock::Unavailable;
    }
    // Held for the whole run, so a lock never goes stale by its age: only
    // when the process it names has ended (or is another program).
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        return RunLock::Held;
    }
    if (lock.error() != QLockFile::LockFailedError) {
        return RunLock::Unavailable;
    }
    // A lock found in a folder nothing can be written to guards nothing, and
    // a stale one there could never be removed.
    if (!QFileInfo(existing.absolutePath()).isWritable()) {
        return RunLock::Unavailable;
    }
    // A lock without readable content was cut short right after it was made
    // (a power cut, a kill): it is taken over unless a process still holds
    // its native lock, which a copy starting this very moment does.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) && lock.removeStaleLockFile() && lock.tryLock(0)) {
        return RunLock::Held;
    }
    return RunLock::Refused;
}

QString already_running_text()
{
    const QString heading_indent(12, QLatin1Char(' '));
    const QString line_indent(20, QLatin1Char(' '));
    return QStringList{
        QString(),
        heading_indent + QStringLiteral("Возникла ошибка:"),
        line_indent + QStringLiteral("программа уже запущена из этой папки"),
        QString(),
        heading_indent + QStringLiteral("Решение проблемы:"),
        line_indent + QStringLiteral("закрыть запущенную программу"),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

bool is_leftover_save(const QString &file_name)
{
    // QSaveFile writes beside the file, under the file's name with a dot
    // and six random letters or digits appended, then renames over it.
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    for (const QString &file : written_settings_files()) {
        const QString name = QFileInfo(file).fileName();
        if (file_name.startsWith(name) && suffix.match(file_name.mid(name.size())).hasMatch()) {
            // The one six-letter suffix that the program gives on purpose.
            return file_name.mid(name.size() + 1).compare(QStringLiteral("broken"), Qt::CaseInsensitive) != 0;
        }
    }
    return false;
}

QStringList remove_leftover_saves(const QString &folder)
{
    QStringList removed;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && is_leftover_save(entry.fileName()) &&
            QFile::remove(entry.filePath())) {
            removed << entry.fileName();
        }
    }
    return removed;
}

} // namespace core
