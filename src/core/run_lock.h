#pragma once

// The run folder's lock, held by one running copy at a time.

#include <QString>
#include <QStringList>

class QLockFile;

namespace core {

// The settings files the program writes, each through QSaveFile.
QStringList written_settings_files();

enum class RunLock {
    Held,        // this run holds the lock
    Refused,     // another running copy holds it
    Unavailable, // no lock can be made here: the run goes on without one
};

// Takes `lock` for the whole run. A lock left by a process that has ended,
// or one whose content was never written, is taken over; one of a running
// copy is not. Unavailable when the folder is missing or cannot be written,
// or the lock's name is taken by something that is no regular file.
RunLock take_run_lock(QLockFile &lock);

// The start-up box for a second copy started in the same folder.
QString already_running_text();

// True for `file_name` (a name inside the settings folder) that QSaveFile
// gives the temporary file of a save of one of the written settings files:
// the file's name, a dot and six letters or digits. A kept copy
// (`.broken`) is not one.
bool is_leftover_save(const QString &file_name);

// Removes from `folder` the regular files that are leftovers of saves cut
// short; only while the run lock is held, so no save of another copy is
// running. The names removed.
QStringList remove_leftover_saves(const QString &folder);

} // namespace core
