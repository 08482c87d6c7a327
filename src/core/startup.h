#pragma once

// The start-up checks' judgements and texts: the database name file, the collection file and its tables.

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace core {

inline const QString error_box_title = QStringLiteral("Тарвелин -- Ошибка");

// The database file name held by settings/name_db.json: the strings of an
// array joined with nothing between them, or a single string. nullopt for
// any other value.
std::optional<QString> database_name_from_json(const QJsonValue &value);

// True when the file is a regular file (a symbolic link to one included),
// larger than 100 bytes, and begins with the 15 bytes "SQLite format 3".
bool database_file_acceptable(const QString &path);

// The start-up box for a missing or damaged database file.
QString missing_database_text();

// The start-up box for a damaged program.
QString damaged_program_text();

// What the start-up box says about a database that cannot be used.
QString name_file_not_string_list();
QString database_not_openable();
QString database_without_tables();
QString table_without_column(const QString &table, const QString &column);
QString table_column_misplaced(const QString &table, int position, const QString &column);

// What the start-up box says about a collection table whose columns, in
// order, are `columns`, or nullopt when columns 1 to 4 are name, tom, title
// and content. The first position that lacks its column is named; a column
// that the table has elsewhere is said to be misplaced, not missing.
std::optional<QString> table_column_problem(const QString &table, const QStringList &columns);

// The start-up box naming `file` and what is wrong with it; `detail` (a
// message from SQLite) is added as a line of its own when not empty.
QString startup_failure_text(const QString &file, const QString &problem, const QString &detail = QString());

// The box listing the settings files that could not be written at exit.
QString save_failure_text(const QStringList &files);

// Thrown while the window is built when the collection cannot be used; the
// program shows `text()` and ends without writing anything.
class StartupFailure : public std::runtime_error
{
public:
    explicit StartupFailure(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// True when `checksum_file` holds a line in sha256sum's format whose digest
// is the SHA-256 of `executable`.
bool checksum_matches(const QString &executable, const QString &checksum_file);

// Width of the spacer that centres the status-bar progress bar.
int status_align_width(int window_width);

} // namespace core
