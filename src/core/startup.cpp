// The start-up checks' judgements and texts: the database name file, the collection file and its tables.

#include "startup.h"

#include "files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace core {

namespace {

// Judges what is found at start-up and words the boxes that report it. The checks answer through a
// bool or an optional and do not throw; a column problem comes back as a phrase that
// startup_failure_text can set under the file's name, and StartupFailure can carry a finished text
// up the stack. The checks on files read only from regular files, so a folder or pipe fails like a
// missing file. These indents are built during static initialisation, so the text functions must
// not be called from another file's static initialisers.
const QString heading_indent(12, QLatin1Char(' '));
const QString line_indent(20, QLatin1Char(' '));

// Breaks go between lines only; the empty strings at both ends of the callers' lists make the
// blank edges.
QString box_text(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Accepts a plain string or a list of strings joined without a separator: ["da", "ta.db"] gives
// data.db. One element of another type rejects the whole list, whereas an empty list gives an
// empty name and not nullopt, so callers must tell the two apart.
std::optional<QString> database_name_from_json(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (!value.isArray()) {
        return std::nullopt;
    }
    QString name;
    for (const QJsonValue &part : value.toArray()) {
        if (!part.isString()) {
            return std::nullopt;
        }
        name += part.toString();
    }
    return name;
}

bool database_file_acceptable(const QString &path)
{
    // A device, a pipe or a folder counts as a missing file.
    QFile file;
    // SQLite's file header alone takes 100 bytes, so a file must have at least 101 to pass. This
    // also refuses an empty file, which SQLite itself would open as a database without tables.
    if (!open_regular_file(file, path) || file.size() <= 100) {
        return false;
    }
    // Only the signature is compared; damage further in shows up when SQLite opens or reads the
    // file.
    return file.read(15) == "SQLite format 3";
}

QString missing_database_text()
{
    return box_text({
        QString(),
        heading_indent + QStringLiteral("Возникла ошибка:"),
        line_indent + QStringLiteral("отсутствует файл базы данных"),
        line_indent + QStringLiteral("в каталоге с программой или"),
        line_indent + QStringLiteral("он поврежден (не является базой"),
        line_indent + QStringLiteral("данных SQLite3)"),
        QString(),
        heading_indent + QStringLiteral("Решение проблемы:"),
        line_indent + QStringLiteral("проверить наличие файла базы данных"),
        line_indent + QStringLiteral("(data.db по умолчанию) в каталоге с"),
        line_indent + QStringLiteral("программой при его отсутствии или"),
        line_indent + QStringLiteral("повреждении распаковать из архива и"),
        line_indent + QStringLiteral("поместить в каталог с программой"),
        QString(),
    });
}

QString damaged_program_text()
{
    return box_text({
        QString(),
        heading_indent + QStringLiteral("Возникла ошибка:"),
        line_indent + QStringLiteral("файлы программы повреждены"),
        QString(),
        heading_indent + QStringLiteral("Решение проблемы:"),
        line_indent + QStringLiteral("переустановить программу"),
        QString(),
    });
}

// A predicate without a subject, like the two phrases after it, so it reads on from a file name
// placed before it.
QString name_file_not_string_list()
{
    return QStringLiteral("не является списком строк JSON");
}

QString database_not_openable()
{
    return QStringLiteral("не открывается как база данных SQLite");
}

QString database_without_tables()
{
    return QStringLiteral("не содержит ни одной таблицы");
}

QString table_without_column(const QString &table, const QString &column)
{
    return QStringLiteral("в таблице «") + table + QStringLiteral("» нет столбца «") + column + QStringLiteral("»");
}

QString table_column_misplaced(const QString &table, int position, const QString &column)
{
    return QStringLiteral("в таблице «") + table + QStringLiteral("» столбец ") + QString::number(position) +
           QStringLiteral(" должен называться «") + column + QStringLiteral("»");
}

// Checks the columns at indexes 1 to 4 and reports the first problem only. Index 0 may have any
// name, and columns after the fourth wanted one are ignored. An empty list is reported as lacking
// "name".
std::optional<QString> table_column_problem(const QString &table, const QStringList &columns)
{
    static const QStringList wanted{QStringLiteral("name"), QStringLiteral("tom"), QStringLiteral("title"),
                                    QStringLiteral("content")};
    for (int i = 0; i < wanted.size(); ++i) {
        const int position = i + 1;
        // Column names in SQL are case-insensitive, and the copy into the
        // search table selects these columns by name.
        if (position < columns.size() && columns[position].compare(wanted[i], Qt::CaseInsensitive) == 0) {
            continue;
        }
        // Tells a wrong order from an absence. For id, name, title, tom, content the test fails at
        // position 2, but "tom" exists further on, so it is reported as misplaced; with no "tom"
        // at all it would be missing.
        if (columns.contains(wanted[i], Qt::CaseInsensitive)) {
            return table_column_misplaced(table, position, wanted[i]);
        }
        return table_without_column(table, wanted[i]);
    }
    return std::nullopt;
}

QString startup_failure_text(const QString &file, const QString &problem, const QString &detail)
{
    QStringList lines{
        QString(),
        heading_indent + QStringLiteral("Возникла ошибка:"),
        line_indent + file,
        line_indent + problem,
    };
    // An empty detail is left out, since it would otherwise show as a line of blanks.
    if (!detail.isEmpty()) {
        lines << line_indent + detail;
    }
    lines << QString();
    return box_text(lines);
}

// Lists one file per line in the order given; an empty list still yields the heading, so call it
// only when something failed.
QString save_failure_text(const QStringList &files)
{
    QStringList lines{QString(), heading_indent + QStringLiteral("Не удалось сохранить файлы настроек:")};
    for (const QString &file : files) {
        lines << line_indent + file;
    }
    lines << QString();
    return box_text(lines);
}

// what() gets the UTF-8 form, while m_text keeps the box text as it was passed.
StartupFailure::StartupFailure(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

// Gives false for an unreadable file, a malformed checksum line and a differing hash alike, so the
// caller cannot tell which it was.
bool checksum_matches(const QString &executable, const QString &checksum_file)
{
    QFile sums;
    if (!open_regular_file(sums, checksum_file)) {
        return false;
    }
    // sha256sum's line: 64 lowercase hex digits, two blanks (or blank and
    // '*' for binary mode), the file name, a line feed.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64}) [ *][^\\n]+\\n?$"));
    // The pattern is anchored at both ends, so a second checksum line, uppercase hex or a line cut
    // off within the hash fails. The file name in the line is not compared with `executable`.
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(sums.read(4096)));
    if (!match.hasMatch()) {
        return false;
    }
    QFile program;
    if (!open_regular_file(program, executable)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the device's current position to its end, so nothing may read from the file
    // before this.
    if (!hash.addData(&program)) {
        return false;
    }
    // toHex() writes lowercase and the pattern admits only lowercase, so a plain comparison is
    // enough.
    return hash.result().toHex() == match.captured(1).toLatin1();
}

// Half of what the window has beyond 400, rounded toward zero: 1000 gives 300, and so does 1001.
// Narrower windows are not clamped, so 300 gives -50.
int status_align_width(int window_width)
{
    return (window_width - 400) / 2;
}

} // namespace core
