#pragma once

// The checks the program makes before it builds its window: the executable
// against its checksum file, the run folder's lock and the collection file.
// Each shows its own box when it fails, without a parent window, since none
// exists yet.

class QLockFile;
class QString;

// 0 when passed, 1 when failed after an error box.
int check_integrity();
// Also gives the configured database file name.
int check_database(QString &database_name);
// Takes the run folder's lock; 1 after the box that another copy runs here.
// While the lock is held, the leftovers of interrupted saves are removed.
int check_single_copy(QLockFile &lock);
// The critical box of a failed start, without a parent window.
void show_error_box(const QString &text);
